// The share of a histogram in each of 32 luma bands of 8 bins.
#pragma once

#include "lumivex.h"

namespace lumivex {

// bandShare[k] = 32 x (counts in bins 8k..8k+7) / (all counts), so a flat
// histogram gives 1.0 in every band. An empty histogram gives NaN.
void computeBandShares(const LumaHistogram& histogram, float bandShare[32]);

}  // namespace lumivex
