#include "support/tool_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace lumivex::tool {
namespace {

// Warnings may come from the worker threads too (a clip's reader).
struct Warnings {
    std::mutex mutex;
    WarningSink sink;
    std::set<std::string> given;
};

Warnings& warnings() {
    static Warnings w;
    return w;
}

[[noreturn]] void writeFailed(const std::string& name, int error) {
    throw ToolError(printable(name) + ": cannot write: " + std::strerror(error != 0 ? error : EIO));
}

// The length of the UTF-8 sequence at text[at] (2 to 4), or 0 when the
// bytes there are not one (overlong forms, surrogates and values above
// U+10FFFF included).
size_t utf8Sequence(std::string_view text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned min = 0, value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80, value = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800, value = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000, value = lead & 0x07u;
    else return 0;
    if (text.size() - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0u) != 0x80u) return 0;
        value = value << 6 | (byte(at + k) & 0x3Fu);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

void appendEscape(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// The text with control bytes, DEL and bytes outside UTF-8 as escapes, cut
// after `limit` bytes of the text. With `escapeBackslash` a backslash is
// doubled and a tab escaped too (the text reads back unambiguously); without
// it both stay. With `lineBreaksAsSpaces` CR and LF become spaces.
std::string escaped(std::string_view text, size_t limit, bool escapeBackslash, bool lineBreaksAsSpaces) {
    std::string out;
    out.reserve(std::min(text.size(), limit) + 16);
    size_t at = 0;
    while (at < text.size() && at < limit) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const size_t length = utf8Sequence(text, at);
            if (length != 0 && at + length <= limit) {
                out.append(text.substr(at, length));
                at += length;
                continue;
            }
            if (length != 0) break;  // a character cut by the limit is left out whole
            appendEscape(out, c);
        } else if (c == '\\' && escapeBackslash) {
            out += "\\\\";
        } else if (c == '\t') {
            out += escapeBackslash ? "\\t" : "\t";
        } else if ((c == '\n' || c == '\r') && lineBreaksAsSpaces) {
            out += ' ';
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            appendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
        ++at;
    }
    if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace

std::string printable(std::string_view text, size_t limit) { return escaped(text, limit, true, false); }

std::string quotedValue(std::string_view text, size_t limit) { return "'" + printable(text, limit) + "'"; }

std::string messageLine(std::string_view text, size_t limit) { return escaped(text, limit, false, true); }

std::string locate(const std::string& file, long line, const std::string& field,
                   const std::string& what) {
    std::string text = printable(file);
    if (line > 0) text += ":" + std::to_string(line);
    text += ": ";
    if (!field.empty()) text += "field " + quotedValue(field) + ": ";
    text += what;
    return text;
}

void fail(const std::string& file, long line, const std::string& field, const std::string& what) {
    throw ToolError(locate(file, line, field, what));
}

void warnOnce(const std::string& key, const std::string& text) {
    Warnings& w = warnings();
    const std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.given.insert(key).second) return;
    if (w.sink) {
        w.sink(text);
    } else {
        std::fprintf(stderr, "lumivex: warning: %s\n", messageLine(text).c_str());
        std::fflush(stderr);
    }
}

WarningSink setWarningSink(WarningSink sink) {
    Warnings& w = warnings();
    const std::lock_guard<std::mutex> lock(w.mutex);
    w.given.clear();
    return std::exchange(w.sink, std::move(sink));
}

void writeAll(std::FILE* stream, const char* data, size_t size, const std::string& name) {
    errno = 0;
    if (size != 0 && std::fwrite(data, 1, size, stream) != size) writeFailed(name, errno);
}

void writeAll(std::FILE* stream, const std::string& text, const std::string& name) {
    writeAll(stream, text.data(), text.size(), name);
}

void printChecked(std::FILE* stream, const std::string& name, const char* format, ...) {
    va_list args;
    va_start(args, format);
    errno = 0;
    const int written = std::vfprintf(stream, format, args);
    const int error = errno;
    va_end(args);
    if (written < 0) writeFailed(name, error);
}

void flushChecked(std::FILE* stream, const std::string& name) {
    errno = 0;
    const bool flushFailed = std::fflush(stream) != 0;
    const int error = errno;
    if (flushFailed || std::ferror(stream) != 0) writeFailed(name, error);
}

}  // namespace lumivex::tool
