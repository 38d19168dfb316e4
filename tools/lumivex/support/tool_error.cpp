#include "support/tool_error.h"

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
    throw ToolError(name + ": cannot write: " + std::strerror(error != 0 ? error : EIO));
}

}  // namespace

std::string locate(const std::string& file, long line, const std::string& field,
                   const std::string& what) {
    std::string text = file;
    if (line > 0) text += ":" + std::to_string(line);
    text += ": ";
    if (!field.empty()) text += "field '" + field + "': ";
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
        std::fprintf(stderr, "lumivex: warning: %s\n", text.c_str());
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
