// Where the top 0.1% of a histogram begins, and the linear level of a bin.
#pragma once

#include <cstdint>

#include "lumivex.h"

namespace lumivex {

// The highest bin k (255 down to 1) at which the share of bins k..255 reaches
// 0.001; 0 when none does (an empty histogram included).
int32_t findHighlightBin(const LumaHistogram& histogram, float inverseTotal);

// (k / 255) ^ 2.2 in double precision; bin 0 gives 0, bin 255 gives 1.
double highlightLevel(int32_t bin);

}  // namespace lumivex
