#include "serve/request_admission.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>

namespace lumivex::tool {
namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "localhost" || address.rfind("127.", 0) == 0;
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The Host header's name and port ("" when it names none); false when it is
// not of the form NAME[:PORT] or [IPV6][:PORT].
bool splitHost(const std::string& host, std::string& name, std::string& port) {
    size_t nameEnd;
    if (!host.empty() && host[0] == '[') {
        nameEnd = host.find(']');
        if (nameEnd == std::string::npos) return false;
        ++nameEnd;
    } else {
        nameEnd = host.find(':');
        if (nameEnd == std::string::npos) nameEnd = host.size();
    }
    name = host.substr(0, nameEnd);
    if (nameEnd == host.size()) {
        port.clear();
        return !name.empty();
    }
    if (host[nameEnd] != ':') return false;
    port = host.substr(nameEnd + 1);
    return !name.empty() && allDigits(port);
}

bool hostAllowed(const httplib::Request& req, const AdmissionRules& rules) {
    if (req.get_header_value_count("Host") != 1) return false;
    std::string name, port;
    if (!splitHost(lower(req.get_header_value("Host")), name, port)) return false;
    // A browser leaves out only the scheme's own port.
    const bool portMatches = port.empty() ? rules.port == 80 : port == std::to_string(rules.port);
    return portMatches && rules.names.count(name) != 0;
}

bool originAllowed(const httplib::Request& req, bool pageFile) {
    if (req.has_header("Sec-Fetch-Site")) {
        const std::string site = lower(req.get_header_value("Sec-Fetch-Site"));
        const bool navigation = pageFile && (req.method == "GET" || req.method == "HEAD");
        if (site != "same-origin" && site != "none" && !navigation) return false;
    }
    if (req.has_header("Origin")) {
        if (req.get_header_value_count("Origin") != 1) return false;
        return lower(req.get_header_value("Origin")) == "http://" + lower(req.get_header_value("Host"));
    }
    return true;
}

}  // namespace

std::string hostNameKey(const std::string& name) {
    const std::string key = lower(name);
    if (key.find(':') != std::string::npos && key.front() != '[') return "[" + key + "]";
    return key;
}

std::set<std::string> hostNamesFor(const std::string& address, const std::vector<std::string>& extra) {
    std::set<std::string> names = {"localhost", "127.0.0.1", "[::1]", hostNameKey(address)};
    for (const std::string& name : extra) names.insert(hostNameKey(name));
    if (isLoopback(address)) return names;
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') names.insert(hostNameKey(host));
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
            if (a->ifa_addr == nullptr) continue;
            char text[INET6_ADDRSTRLEN] = {};
            if (a->ifa_addr->sa_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
                if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) names.insert(text);
            } else if (a->ifa_addr->sa_family == AF_INET6) {
                const auto* in = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
                if (::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text)) names.insert(hostNameKey(text));
            }
        }
        ::freeifaddrs(list);
    }
    return names;
}

std::optional<Refusal> admissionRefusal(const httplib::Request& req, const AdmissionRules& rules, bool pageFile) {
    if (!hostAllowed(req, rules)) return Refusal{403, "this server answers only to its own address"};
    if (!originAllowed(req, pageFile)) return Refusal{403, "requests from another site's page are refused"};
    const bool upload = req.method == "POST" && req.path == "/api/upload";
    if (req.has_header("Transfer-Encoding"))
        return Refusal{411, "a request's body must come with its length (Content-Length), not in chunks"};
    if (!req.has_header("Content-Length")) {
        if (upload) return Refusal{411, "an upload must state its length (Content-Length)"};
        return std::nullopt;
    }
    const std::string length = req.get_header_value("Content-Length");
    if (req.get_header_value_count("Content-Length") != 1 || !allDigits(length) || length.size() > 18)
        return Refusal{400, "Content-Length is not one whole number"};
    const unsigned long long bytes = std::stoull(length);
    if (bytes == 0) return std::nullopt;
    if (!upload) return Refusal{413, "this request takes no body"};
    if (req.has_header("Content-Encoding") && lower(req.get_header_value("Content-Encoding")) != "identity")
        return Refusal{415, "an upload is taken as it is, not compressed"};
    if (bytes > rules.maxUploadBytes)
        return Refusal{413, "the upload is " + length + " bytes; at most " + std::to_string(rules.maxUploadBytes) +
                                " are taken"};
    return std::nullopt;
}

}  // namespace lumivex::tool
