// Link seam: this definition of __android_log_print takes the place of liblog.
//
// The record is deliberately not locked. The engine logs only while it holds
// its call lock, so the lock orders every access here; if a line were ever
// written outside it, ThreadSanitizer would report this vector.
#include "support/call_order_logger.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>

namespace lumivex::test {
namespace {

thread_local int tCallingStream = -1;

std::vector<StreamLine>& lines() {
    static std::vector<StreamLine> record;
    return record;
}

}  // namespace

void setCallingStream(int stream) { tCallingStream = stream; }

const std::vector<StreamLine>& streamLog() { return lines(); }

void clearStreamLog() { lines().clear(); }

}  // namespace lumivex::test

extern "C" int __android_log_print(int prio, const char*, const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    lumivex::test::lines().push_back({lumivex::test::tCallingStream, prio, text});
    return 1;
}
