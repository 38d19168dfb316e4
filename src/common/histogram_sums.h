// Histogram totals as the statistics read them: 32-bit sums that wrap, read
// as signed values where they become floating point.
#pragma once

#include <cstdint>

#include "lumivex.h"

namespace lumivex {

// Sum of bins first..last (inclusive), modulo 2^32.
inline uint32_t rangeTotal(const LumaHistogram& h, int first, int last) {
    uint32_t total = 0;
    for (int i = first; i <= last; ++i) total += h.bins[i];
    return total;
}

inline uint32_t histogramTotal(const LumaHistogram& h) { return rangeTotal(h, 0, 255); }

// A 32-bit total converted to single precision as a signed value.
inline float signedTotalAsFloat(uint32_t total) { return static_cast<float>(static_cast<int32_t>(total)); }

}  // namespace lumivex
