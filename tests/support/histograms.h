// Small histogram builders for the statistics tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "lumivex.h"

namespace lumivex::test {

inline LumaHistogram histogramOf(std::initializer_list<std::pair<int, uint32_t>> counts) {
    LumaHistogram h{};
    for (const auto& [bin, count] : counts) h.bins[bin] += count;
    return h;
}

// perBin counts in each of bins first..last.
inline LumaHistogram rangeHistogram(int first, int last, uint32_t perBin) {
    LumaHistogram h{};
    for (int i = first; i <= last; ++i) h.bins[i] = perBin;
    return h;
}

inline LumaHistogram flatHistogram(uint32_t perBin = 1) {
    LumaHistogram h{};
    for (uint32_t& b : h.bins) b = perBin;
    return h;
}

}  // namespace lumivex::test
