/*
 * Weights and sums the curve's bin-to-bin steps into a running gain per bin, then interpolates
 * that between bins at the grid lumas.
 */
#include "curve/grid_gains.h"

#include "common/float_max.h"
#include "common/lut_grid.h"
#include "curve/grid_gains_body.h"

namespace lumivex {

void buildGainSteps(const CurveParams& params, float gainStep[256]) {
    grid_gains_detail::gainStepsBody(params, gainStep);
}

uint8_t gridLumaBin(float luma) {
    const float p = luma * 255.0f;
    // Written negated so that NaN gives bin 0 too and never reaches the cast, which is undefined
    // for it.
    if (!(p > 0.0f)) return 0;
    // Luma 1 gives bin 255, while 0.5 gives p = 127.5 and so bin 127.
    if (p >= 255.0f) return 255;
    return static_cast<uint8_t>(p);
}

void sampleGridGainsPlain(const float adaptedGain[256], const float gridLuma[], float gridGain[]) {
    // White is left out because p = 255 would read adaptedGain[256]; gridGainsBody sets that entry
    // from adaptedGain[255] afterwards.
    grid_gains_detail::samplePointRange(adaptedGain, gridLuma, gridGain, 0, kLutEntries - 1);
}

void buildGridGainsPlain(const CurveParams& params, const float smoothedShare[256], const GridLumaTables& grid,
                         float gridGain[]) {
    grid_gains_detail::gridGainsBody<LibmMax>(params, smoothedShare, gridGain,
                                              [&grid](const float adaptedGain[256], float gains[]) {
                                                  sampleGridGainsPlain(adaptedGain, grid.luma, gains);
                                              });
}

namespace {

constexpr KernelForm<GridGainsFn> kGridGainsForms[] = {
    {"plain", KernelLevel::kPlain, buildGridGainsPlain},
#if defined(__x86_64__)
    {"avx2fma", KernelLevel::kAvx2Fma, buildGridGainsAvx2Fma},
#elif defined(__aarch64__)
    {"neon", KernelLevel::kNeon, buildGridGainsNeon},
#endif
};

}  // namespace

std::span<const KernelForm<GridGainsFn>> gridGainsForms() { return kGridGainsForms; }

}  // namespace lumivex
