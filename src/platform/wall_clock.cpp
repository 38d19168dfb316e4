#include "platform/wall_clock.h"

#include <time.h>

namespace lumivex {

int64_t wallClockMicros() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Unsigned arithmetic: a wildly wrong clock wraps instead of overflowing.
    const uint64_t micros = static_cast<uint64_t>(now.tv_sec) * 1000000u +
                            static_cast<uint64_t>(now.tv_nsec / 1000);
    return static_cast<int64_t>(micros);
}

}  // namespace lumivex
