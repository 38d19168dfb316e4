// Link seam: this definition of __android_log_print takes the place of liblog.
#include "support/witness_logger.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lumivex::test {
namespace {

constexpr int kRemembered = 256;
const char* gFormats[kRemembered];
int gLines = 0;

}  // namespace

void clearWitnessLog() { gLines = 0; }

bool witnessLogged(const char* format) {
    const int n = gLines < kRemembered ? gLines : kRemembered;
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(gFormats[i], format) == 0) return true;
    }
    return false;
}

int witnessLineCount() { return gLines; }

}  // namespace lumivex::test

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    (void)prio;
    (void)tag;
    // liblog formats into a buffer of this size on its own stack.
    char text[1024];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    using namespace lumivex::test;
    if (gLines < kRemembered) gFormats[gLines] = fmt;
    ++gLines;
    return n < 0 ? -1 : 1;
}
