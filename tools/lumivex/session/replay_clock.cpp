// Link seam: this definition of wallClockMicros takes the place of the real clock.
#include "session/replay_clock.h"

#include "platform/wall_clock.h"

namespace lumivex::tool {
namespace {
int64_t gNow = 0;
int64_t gReads = 0;
}  // namespace

void setReplayTime(int64_t micros) {
    gNow = micros;
    gReads = 0;
}

int64_t replayClockReads() { return gReads; }

}  // namespace lumivex::tool

namespace lumivex {

int64_t wallClockMicros() {
    ++tool::gReads;
    return tool::gNow;
}

}  // namespace lumivex
