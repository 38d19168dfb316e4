// Second half of a recalculation: chooses the flat gain or the adaptive curve
// and rebuilds the LUTs.
#pragma once

#include <cstdint>
#include <span>

#include "common/kernel_form.h"
#include "common/lut_grid.h"
#include "curve/curve_kernels.h"
#include "lumivex.h"
#include "lut/gamut_matrices.h"
#include "lut/lut_build.h"
#include "stats/band_shares.h"

namespace lumivex {

// What the curve path measures of the scratch histogram.
struct BoostChoice {
    float meanLuma;           // mean bin / 255
    float highlightFraction;  // weighted share of bins 200..255, 0..2
    float highlightRatio;     // boost suggested by the highlight fraction
    float meanLumaRatio;      // boost suggested by the mean luma
    float candidateRatio;     // mean of the two
};

// Mean bin of the histogram divided by 255; NaN for an empty histogram. The
// products bin x count (modulo 2^32) are summed in single precision bin
// after bin.
using MeanLumaFn = float(const LumaHistogram& histogram);

float meanLumaOf(const LumaHistogram& histogram);
#if defined(__aarch64__)
// The products and the total four bins a step, the sum in the plain order.
float meanLumaOfNeon(const LumaHistogram& histogram);
#endif

// Every form of this build, plain first; each gives the plain form's mean.
std::span<const KernelForm<MeanLumaFn>> meanLumaForms();

// The content-based boost candidate from the mean luma and the band shares.
BoostChoice chooseBoost(float meanLuma, const float bandShare[32]);

// The forms of the two gain paths, as the engine chose them.
struct GainPathKernels {
    CurveKernels curve;
    FlatGainFn* flatGain;      // a form of flatGainForms, for the flat path
    BandSharesFn* bandShares;  // a form of bandSharesForms, for the curve path
    MeanLumaFn* meanLuma;      // a form of meanLumaForms, for the curve path
};

// Curve path while boostRatio is above 1.5, flat path otherwise; both end in
// buildLuts with the lut forms, immediate (otherwise smoothingSteps steps of
// the output), encoding through the gamut matrix (null: pass-through).
void updateGains(ItmContext& ctx, const LumaHistogram& histogram, bool immediate, int smoothingSteps,
                 const GridLumaTables& grid, const GamutMatrix* matrix, const LutKernels& lut,
                 const GainPathKernels& paths);

}  // namespace lumivex
