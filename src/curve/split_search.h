// Best split of the tail low..255 (low below 232) of a histogram by
// between-class variance: the bin in low + 1..254 of the highest score, the
// lower one on equal scores, low + 1 when none scores above 0.
#pragma once

#include <span>

#include "common/kernel_form.h"
#include "lumivex.h"

namespace lumivex {

using SplitSearchFn = int(const LumaHistogram& histogram, int low);

int bestSplitBinPlain(const LumaHistogram& histogram, int low);
#if defined(__x86_64__)
// Compiled for AVX2 and FMA, where std::fma is one instruction.
int bestSplitBinAvx2Fma(const LumaHistogram& histogram, int low);
#elif defined(__aarch64__)
// The running values bin by bin, the scores and their maximum in four lanes.
int bestSplitBinNeon(const LumaHistogram& histogram, int low);
#endif

// Every form of this build, plain first; each gives the plain form's bin.
std::span<const KernelForm<SplitSearchFn>> splitSearchForms();

}  // namespace lumivex
