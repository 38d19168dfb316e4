// Process-wide engine state as the tests see it: reset to load-time values and
// snapshots for byte-for-byte comparisons.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/process_state.h"
#include "lumivex.h"

namespace lumivex::test {

// Restores every process-wide value to what it holds when the library loads.
void resetProcessState();

struct ProcessStateSnapshot {
    float rampStart;
    float rampedMaxRatio;
    uint32_t modeTag;
    int32_t inGamut;
    int32_t outGamut;
    float gridLuma[kLutEntries];
    float gridLinearLuma[kLutEntries];
    uint8_t gridLumaBin[kLutEntries];

    static ProcessStateSnapshot take();
    bool operator==(const ProcessStateSnapshot& other) const {
        return std::memcmp(this, &other, sizeof *this) == 0;
    }
};

// Contexts are large; tests keep them on the heap.
std::unique_ptr<ItmContext> makeContext(unsigned char fill = 0);

inline bool sameBytes(const ItmContext& a, const ItmContext& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace lumivex::test
