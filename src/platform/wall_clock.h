// The system wall clock as the engine sees it.
#pragma once

#include <cstdint>

namespace lumivex {

// Whole microseconds since the Unix epoch (seconds x 1,000,000 plus
// nanoseconds / 1,000). Tests and tools link their own definition.
int64_t wallClockMicros();

}  // namespace lumivex
