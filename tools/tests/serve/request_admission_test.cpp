// Which requests the explore server takes by their header: Host, the
// origin of a browser's request, and the body.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

#include "serve/request_admission.h"

namespace lumivex::tool::test {
namespace {

AdmissionRules loopbackRules() {
    AdmissionRules rules;
    rules.names = hostNamesFor("127.0.0.1", {});
    rules.port = 8080;
    rules.maxUploadBytes = 1000;
    return rules;
}

// The body stays unset, so the verdict rests on method, path and headers. A row can therefore
// claim a Content-Length of 1073741824 without holding a byte of it.
httplib::Request request(const std::string& method, const std::string& path, const httplib::Headers& headers) {
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = headers;
    return req;
}

// 0: taken.
int statusOf(const httplib::Request& req, const AdmissionRules& rules, bool pageFile = false) {
    // An empty optional means the request is taken. It becomes 0, which is no HTTP status, so one
    // int in a table covers both outcomes.
    const std::optional<Refusal> refused = admissionRefusal(req, rules, pageFile);
    return refused ? refused->status : 0;
}

TEST(RequestAdmission, HostMustBeOneOfTheServersNamesWithItsPort) {
    const struct {
        std::vector<std::string> hosts;  // Host headers sent, none for an HTTP/1.0 request without one
        int status;
    } cases[] = {
        {{"127.0.0.1:8080"}, 0},
        {{"localhost:8080"}, 0},
        {{"LocalHost:8080"}, 0},
        {{"[::1]:8080"}, 0},
        // Names that only begin with an accepted one, or end in one.
        {{"localhost.attacker.example:8080"}, 403},
        {{"127.0.0.1.attacker.example:8080"}, 403},
        {{"attacker.localhost:8080"}, 403},
        {{"localhost.:8080"}, 403},
        // The port must be this server's, written as a browser writes it.
        {{"localhost:1"}, 403},
        {{"localhost:80800"}, 403},
        {{"localhost:808"}, 403},
        {{"localhost:08080"}, 403},
        {{"localhost"}, 403},
        {{"localhost:"}, 403},
        {{"localhost:8080:8080"}, 403},
        {{"[::1]"}, 403},
        {{"[::1:8080"}, 403},
        {{"::1:8080"}, 403},
        {{"attacker.example:8080"}, 403},
        {{""}, 403},
        {{}, 403},
        {{"localhost:8080", "attacker.example:8080"}, 403},
    };
    for (const auto& k : cases) {
        httplib::Headers headers;
        // The header map keeps duplicates, so emplace adds a second Host beside the first. The
        // last row relies on it: localhost:8080 alone is taken, but with another Host next to it
        // the request is refused. An empty list sends no Host at all.
        for (const std::string& h : k.hosts) headers.emplace("Host", h);
        EXPECT_EQ(statusOf(request("GET", "/api/sources", headers), loopbackRules()), k.status)
            << (k.hosts.empty() ? "(none)" : k.hosts[0]);
    }
    // Port 80 is the one a browser leaves out.
    AdmissionRules eighty = loopbackRules();
    eighty.port = 80;
    EXPECT_EQ(statusOf(request("GET", "/", {{"Host", "localhost"}}), eighty), 0);
    EXPECT_EQ(statusOf(request("GET", "/", {{"Host", "localhost:80"}}), eighty), 0);
}

TEST(RequestAdmission, NamesBeyondTheLoopbackAddressAreTheMachinesAndThoseGiven) {
    char host[HOST_NAME_MAX + 1] = {};
    // The array is zeroed and one byte longer than the size passed here, so its last byte stays
    // zero and host ends in a null even if the call fills all it was given.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string name = host;
    // hostNamesFor gives lower case, as Photos.Example shows below, so a machine name with
    // capitals has to be lowered before the lookup. The cast is needed because std::tolower is
    // undefined for negative values other than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    const std::set<std::string> loopback = hostNamesFor("127.0.0.1", {"Photos.Example", "fe80::1"});
    // The whole set is compared, so listening on loopback must not bring in the machine's own
    // name. fe80::1 gains brackets, the form an IPv6 address has in a Host header.
    EXPECT_EQ(loopback, (std::set<std::string>{"localhost", "127.0.0.1", "[::1]", "photos.example", "[fe80::1]"}));

    // Listening on all addresses adds the machine's name. Names are looked up singly because that
    // one differs between machines and may equal another.
    const std::set<std::string> any = hostNamesFor("0.0.0.0", {"photos.example"});
    for (const std::string& expected : {std::string("localhost"), std::string("127.0.0.1"), std::string("[::1]"),
                                        std::string("photos.example"), name})
        EXPECT_EQ(any.count(expected), 1u) << expected;
    EXPECT_EQ(any.count("attacker.example"), 0u);
    EXPECT_EQ(hostNamesFor("::", {}).count(name), 1u);
    EXPECT_EQ(hostNamesFor("192.0.2.7", {}).count("192.0.2.7"), 1u);
}

TEST(RequestAdmission, ABrowsersRequestFromAnotherPageIsRefused) {
    const std::string host = "127.0.0.1:8080";
    const struct {
        const char* what;
        std::string method, path;
        httplib::Headers headers;
        // True eases the check for a plain GET: the cross-site link to the page is taken, but the
        // same request with a foreign Origin, or as a POST, is still refused.
        bool pageFile;
        int status;
    } cases[] = {
        {"the page's own upload", "POST", "/api/upload",
         {{"Origin", "http://127.0.0.1:8080"}, {"Sec-Fetch-Site", "same-origin"}}, false, 0},
        {"the page's own, by localhost", "POST", "/api/upload",
         {{"Host", "localhost:8080"}, {"Origin", "http://localhost:8080"}, {"Sec-Fetch-Site", "same-origin"}}, false, 0},
        {"curl: neither header", "POST", "/api/upload", {}, false, 0},
        {"a typed address", "GET", "/api/sources", {{"Sec-Fetch-Site", "none"}}, false, 0},
        {"no-cors POST from another port", "POST", "/api/upload",
         {{"Origin", "http://localhost:3000"}, {"Sec-Fetch-Site", "same-site"}}, false, 403},
        {"another site", "POST", "/api/upload", {{"Origin", "https://attacker.example"}, {"Sec-Fetch-Site", "cross-site"}},
         false, 403},
        {"Origin alone", "POST", "/api/upload", {{"Origin", "http://localhost:3000"}}, false, 403},
        {"a sandboxed page", "POST", "/api/upload", {{"Origin", "null"}}, false, 403},
        {"the other scheme", "POST", "/api/upload", {{"Origin", "https://127.0.0.1:8080"}}, false, 403},
        {"the other name of this server", "POST", "/api/upload", {{"Origin", "http://localhost:8080"}}, false, 403},
        {"Origin with a path", "POST", "/api/upload", {{"Origin", "http://127.0.0.1:8080/"}}, false, 403},
        {"Sec-Fetch-Site alone", "POST", "/api/upload", {{"Sec-Fetch-Site", "cross-site"}}, false, 403},
        {"two Origins", "POST", "/api/upload", {{"Origin", "http://127.0.0.1:8080"}, {"Origin", "http://x.example"}},
         false, 403},
        {"another site's page reading the list", "GET", "/api/sources", {{"Sec-Fetch-Site", "cross-site"}}, false, 403},
        {"another site's page rendering", "GET", "/api/render", {{"Sec-Fetch-Site", "same-site"}}, false, 403},
        {"a link to the page from another site", "GET", "/", {{"Sec-Fetch-Site", "cross-site"}}, true, 0},
        {"a CORS read of the page", "GET", "/", {{"Sec-Fetch-Site", "cross-site"}, {"Origin", "https://attacker.example"}},
         true, 403},
        {"a POST to the page's path", "POST", "/", {{"Sec-Fetch-Site", "cross-site"}}, true, 403},
    };
    for (const auto& k : cases) {
        httplib::Headers headers = k.headers;
        // Added just where a row has none. The localhost row brings its own, and a second Host
        // would get it refused before its Origin could count.
        if (headers.find("Host") == headers.end()) headers.emplace("Host", host);
        // An upload without a length is refused with 411, which would spoil the rows that expect
        // 0. A length of 10 is well under the limit of 1000.
        if (k.method == "POST" && k.path == "/api/upload") headers.emplace("Content-Length", "10");
        EXPECT_EQ(statusOf(request(k.method, k.path, headers), loopbackRules(), k.pageFile), k.status) << k.what;
    }
}

// The status tells the grounds apart: 411 for a missing length or chunks, 400 for a length that is
// not one plain number that fits, 413 for too many bytes or a body where none belongs, 415 for a
// compressed one. Chunks win over a length, so the row with both gives 411. Two lengths give 400
// although the first, 10, is within the limit.
TEST(RequestAdmission, OnlyAnUploadHasABodyOfAStatedLengthUpToTheLimit) {
    const struct {
        const char* what;
        std::string method, path;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"the limit", "POST", "/api/upload", {{"Content-Length", "1000"}}, 0},
        {"one byte more", "POST", "/api/upload", {{"Content-Length", "1001"}}, 413},
        {"a gigabyte", "POST", "/api/upload", {{"Content-Length", "1073741824"}}, 413},
        {"more than 64 bits", "POST", "/api/upload", {{"Content-Length", "99999999999999999999999"}}, 400},
        {"empty", "POST", "/api/upload", {{"Content-Length", "0"}}, 0},
        {"no length", "POST", "/api/upload", {}, 411},
        {"in chunks", "POST", "/api/upload", {{"Transfer-Encoding", "chunked"}}, 411},
        {"in chunks with a length", "POST", "/api/upload", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "10"}},
         411},
        {"two lengths", "POST", "/api/upload", {{"Content-Length", "10"}, {"Content-Length", "2000"}}, 400},
        {"a signed length", "POST", "/api/upload", {{"Content-Length", "+10"}}, 400},
        {"a length with a space", "POST", "/api/upload", {{"Content-Length", "1 0"}}, 400},
        {"compressed", "POST", "/api/upload", {{"Content-Length", "10"}, {"Content-Encoding", "gzip"}}, 415},
        {"not compressed", "POST", "/api/upload", {{"Content-Length", "10"}, {"Content-Encoding", "identity"}}, 0},
        {"a render with a body", "GET", "/api/render", {{"Content-Length", "10"}}, 413},
        {"a render with chunks", "GET", "/api/render", {{"Transfer-Encoding", "chunked"}}, 411},
        {"a render with no body", "GET", "/api/render", {{"Content-Length", "0"}}, 0},
        {"a POST elsewhere", "POST", "/api/sources", {{"Content-Length", "10"}}, 413},
    };
    for (const auto& k : cases) {
        httplib::Headers headers = k.headers;
        headers.emplace("Host", "127.0.0.1:8080");
        EXPECT_EQ(statusOf(request(k.method, k.path, headers), loopbackRules()), k.status) << k.what;
    }
    // statusOf drops the reason, so the message is checked on the Refusal itself: it has to give
    // both the stated length, 1001, and the limit, 1000.
    const std::optional<Refusal> over =
        admissionRefusal(request("POST", "/api/upload", {{"Host", "127.0.0.1:8080"}, {"Content-Length", "1001"}}),
                         loopbackRules(), false);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->reason, "the upload is 1001 bytes; at most 1000 are taken");
}

}  // namespace
}  // namespace lumivex::tool::test
