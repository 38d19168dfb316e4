// A wall clock that a program scripts in place of the real one (a link seam:
// scripted_clock.cpp defines wallClockMicros, and a program links it instead
// of wall_clock.cpp). Each read returns the current time and then advances it
// by the step, wrapping like the engine's own time differences. The tests,
// the fuzzer and the replaying tool drive the engine's clock with it.
#pragma once

#include <cstdint>

namespace lumivex {

// From now on the clock reads nowMicros, then nowMicros + stepMicros, ...
void setScriptedClock(int64_t nowMicros, int64_t stepMicros = 0);

// Reads of the clock since the last setScriptedClock.
int64_t scriptedClockReads();

}  // namespace lumivex
