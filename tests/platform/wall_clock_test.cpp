// The engine's wall clock over the system's real-time clock. This program
// defines clock_gettime itself, so that the seconds and nanoseconds the
// conversion sees can be scripted; unscripted calls go to the kernel.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "platform/wall_clock.h"

namespace {

bool gScripted = false;
timespec gScriptedTime{};
int gRealtimeReads = 0;

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* ts) {
    if (clock == CLOCK_REALTIME) ++gRealtimeReads;
    if (gScripted && clock == CLOCK_REALTIME) {
        *ts = gScriptedTime;
        return 0;
    }
    return static_cast<int>(syscall(SYS_clock_gettime, clock, ts));
}

namespace lumivex {
namespace {

int64_t microsOf(const timespec& ts) {
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + static_cast<int64_t>(ts.tv_nsec) / 1000;
}

TEST(WallClock, ReadsTheRealTimeClockInWholeMicroseconds) {
    gScripted = false;
    timespec before{};
    timespec after{};
    ASSERT_EQ(syscall(SYS_clock_gettime, CLOCK_REALTIME, &before), 0);
    gRealtimeReads = 0;
    const int64_t now = wallClockMicros();
    EXPECT_EQ(gRealtimeReads, 1);
    ASSERT_EQ(syscall(SYS_clock_gettime, CLOCK_REALTIME, &after), 0);
    EXPECT_LE(microsOf(before), now);
    EXPECT_GE(microsOf(after), now);
}

TEST(WallClock, SecondsTimesAMillionPlusTruncatedMicroseconds) {
    struct Case {
        time_t seconds;
        long nanos;
        int64_t micros;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 999, 1000000},                         // 999 ns are not a microsecond
        {1, 999999999, 1999999},                   // truncated, not rounded
        {1700000000, 123456789, 1700000000123456},
        {-1, 500000000, -500000},                  // before the epoch
    };
    gScripted = true;
    for (const Case& c : cases) {
        gScriptedTime.tv_sec = c.seconds;
        gScriptedTime.tv_nsec = c.nanos;
        EXPECT_EQ(wallClockMicros(), c.micros) << c.seconds << " s " << c.nanos << " ns";
    }
    gScripted = false;
}

}  // namespace
}  // namespace lumivex
