// Work over the rows of a picture shared among a few threads, in bands.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "support/staged_file.h"

namespace lumivex::tool {

// The most threads a frame's bands run on: `requested`, else one a core,
// at most 8.
inline uint32_t bandThreads(unsigned requested) {
    return std::clamp<uint32_t>(requested != 0 ? requested : std::thread::hardware_concurrency(), 1, 8);
}

// Runs `run(first, last)` over bands of rows on `threads` threads (started
// with the cleanup signals blocked, so that the main thread handles them),
// the first band on the calling thread.
template <typename Run>
void inBands(uint32_t height, uint32_t threads, const Run& run) {
    const uint32_t band = (height + threads - 1) / threads;
    const auto part = [&](uint32_t first) {
        const uint32_t last = std::min(height, first + band);
        if (first < last) run(first, last);
    };
    std::vector<std::thread> helpers;
    {
        const CleanupSignalsBlocked block;
        for (uint32_t t = 1; t < threads; ++t) helpers.emplace_back(part, t * band);
    }
    part(0);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace lumivex::tool
