// Link seam: takes the place of liblog in the benchmark program.
#include "bench_logger.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>

namespace lumivex::bench {
namespace {
bool gFormat = false;
char gSink[512];
}  // namespace

void setLogFormatting(bool on) { gFormat = on; }

}  // namespace lumivex::bench

extern "C" int __android_log_print(int, const char*, const char* fmt, ...) {
    if (!lumivex::bench::gFormat) return 0;
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(lumivex::bench::gSink, sizeof lumivex::bench::gSink, fmt, args);
    va_end(args);
    return n;
}
