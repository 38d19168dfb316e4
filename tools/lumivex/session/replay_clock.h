// The engine's wall clock as the tool drives it: the tool's own
// lumivex::wallClockMicros (a link seam in place of the real clock) returns
// the time stamp of the frame being replayed. Nothing sleeps.
#pragma once

#include <cstdint>

namespace lumivex::tool {

void setReplayTime(int64_t micros);
// Reads of the clock by the engine since the last setReplayTime.
int64_t replayClockReads();

}  // namespace lumivex::tool
