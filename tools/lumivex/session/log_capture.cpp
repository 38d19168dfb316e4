// Link seam: this definition of __android_log_print takes the place of liblog.
#include "session/log_capture.h"

#include <android/log.h>

#include <cstdarg>
#include <utility>

namespace lumivex::tool {
namespace {

std::vector<EngineLogLine>& pending() {
    static std::vector<EngineLogLine> lines;
    return lines;
}

std::FILE* gEcho = nullptr;

}  // namespace

std::vector<EngineLogLine> takeEngineLog() { return std::exchange(pending(), {}); }

void echoEngineLog(std::FILE* stream) { gEcho = stream; }

std::string formatLogLine(const EngineLogLine& line) {
    static const char kLetters[] = "??VDIWEF";
    const char letter = line.priority >= 2 && line.priority <= 7 ? kLetters[line.priority] : '?';
    return std::string(1, letter) + " " + line.tag + ": " + line.text;
}

}  // namespace lumivex::tool

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);

    lumivex::tool::EngineLogLine line{prio, tag != nullptr ? tag : "", std::move(text)};
    if (lumivex::tool::gEcho != nullptr) {
        std::fprintf(lumivex::tool::gEcho, "%s\n", lumivex::tool::formatLogLine(line).c_str());
        std::fflush(lumivex::tool::gEcho);
    }
    lumivex::tool::pending().push_back(std::move(line));
    return 1;
}
