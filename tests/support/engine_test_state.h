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

// A copy of the process-wide values, byte for byte.
struct ProcessStateSnapshot {
    ProcessState state;

    static ProcessStateSnapshot take();
    bool operator==(const ProcessStateSnapshot& other) const {
        return std::memcmp(&state, &other.state, sizeof state) == 0;
    }
};

// Contexts are large; tests keep them on the heap.
std::unique_ptr<ItmContext> makeContext(unsigned char fill = 0);

inline bool sameBytes(const ItmContext& a, const ItmContext& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace lumivex::test
