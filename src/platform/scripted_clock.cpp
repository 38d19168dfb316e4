#include "platform/scripted_clock.h"

#include "platform/wall_clock.h"

namespace lumivex {
namespace {

int64_t gNow = 0;
int64_t gStep = 0;
int64_t gReads = 0;

}  // namespace

void setScriptedClock(int64_t nowMicros, int64_t stepMicros) {
    gNow = nowMicros;
    gStep = stepMicros;
    gReads = 0;
}

int64_t scriptedClockReads() { return gReads; }

int64_t wallClockMicros() {
    const int64_t now = gNow;
    gNow = static_cast<int64_t>(static_cast<uint64_t>(now) + static_cast<uint64_t>(gStep));
    ++gReads;
    return now;
}

}  // namespace lumivex
