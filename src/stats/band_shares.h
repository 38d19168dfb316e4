// The share of a histogram in each of 32 luma bands of 8 bins.
#pragma once

#include <span>

#include "common/kernel_form.h"
#include "lumivex.h"

namespace lumivex {

// bandShare[k] = 32 x (counts in bins 8k..8k+7) / (all counts), so a flat
// histogram gives 1.0 in every band. An empty histogram gives NaN. Each
// band's counts are summed in single precision bin after bin, the bands'
// sums likewise band after band.
using BandSharesFn = void(const LumaHistogram& histogram, float bandShare[32]);

void computeBandShares(const LumaHistogram& histogram, float bandShare[32]);
#if defined(__aarch64__)
// Four bands in four lanes, each summed in the plain form's order.
void computeBandSharesNeon(const LumaHistogram& histogram, float bandShare[32]);
#endif

// Every form of this build, plain first; each gives the plain form's shares.
std::span<const KernelForm<BandSharesFn>> bandSharesForms();

}  // namespace lumivex
