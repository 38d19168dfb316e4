#include "serve/file_names.h"

#include <cstdint>

namespace lumivex::tool {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && k + 2 < text.size() && hexValue(text[k + 1]) >= 0 && hexValue(text[k + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[k + 1]) * 16 + hexValue(text[k + 2]));
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

// The length of the well-formed UTF-8 sequence at `k` (no overlong forms,
// surrogates or code points past U+10FFFF), or 0.
size_t utf8Length(const std::string& text, size_t k) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t b = byte(k);
    if (b < 0x80) return 1;
    size_t n;
    uint32_t code;
    if (b >= 0xC2 && b <= 0xDF) n = 2, code = b & 0x1Fu;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, code = b & 0x0Fu;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, code = b & 0x07u;
    else return 0;
    if (k + n > text.size()) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(k + i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(k + i) & 0x3Fu);
    }
    if ((n == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0;
    return n;
}

// Well-formed UTF-8 with no control bytes, slashes or backslashes: every
// other byte becomes '_'.
std::string safeText(const std::string& text) {
    std::string out;
    for (size_t k = 0; k < text.size();) {
        const size_t n = utf8Length(text, k);
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7F || c == '/' || c == '\\'))) {
            out += '_';
            ++k;
        } else {
            out.append(text, k, n);
            k += n;
        }
    }
    return out;
}

bool isAttrChar(unsigned char c) {
    // RFC 8187's attr-char: ALPHA / DIGIT / "!" / "#" / "$" / "&" / "+" / "-" / "." / "^" / "_" / "`" / "|" / "~"
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (const char allowed : std::string("!#$&+-.^_`|~"))
        if (c == static_cast<unsigned char>(allowed)) return true;
    return false;
}

}  // namespace

std::string uploadName(const std::string& header, const std::string& fallback) {
    const std::string name = safeText(percentDecoded(header));
    return name.empty() || name.size() > 255 ? fallback : name;
}

std::string attachmentDisposition(const std::string& stem, const std::string& suffix) {
    const std::string name = (stem.empty() ? std::string("download") : safeText(stem)) + suffix;
    std::string ascii, encoded;
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '.' || c == '-' || c == '_';
        ascii += plain ? ch : '_';
        if (isAttrChar(c)) {
            encoded += ch;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace lumivex::tool
