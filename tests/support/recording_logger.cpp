// Link seam: this definition of __android_log_print takes the place of liblog.
#include "support/recording_logger.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>

namespace lumivex::test {

std::vector<LogLine>& recordedLog() {
    static std::vector<LogLine> lines;
    return lines;
}

void clearRecordedLog() { recordedLog().clear(); }

}  // namespace lumivex::test

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    lumivex::test::recordedLog().push_back({prio, tag, text});
    return 1;
}
