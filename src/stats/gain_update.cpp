#include "stats/gain_update.h"

#include <cmath>

#include "common/boost_gain.h"
#include "common/histogram_sums.h"
#include "common/tuning.h"
#include "curve/curve_params.h"
#include "curve/grid_gains.h"
#include "lut/lut_build.h"
#include "stats/band_shares.h"

namespace lumivex {
namespace {

constexpr float kCurvePathGate = kCurveGate;

// Weighted sum of bandShare[25..31] (bins 200..255), weights 2(k - 24) / 7.
float highlightWeightOf(const float s[32]) {
    const float p25 = s[25] * 0.2857143f;
    const float p26 = s[26] * 0.5714286f;
    const float p27 = s[27] * 0.8571429f;
    const float p28 = s[28] * 1.1428572f;
    float a = (p25 + p26) + (p27 + p28);
    a = std::fma(s[29], 1.4285715f, a);
    const float b = std::fma(s[30], 1.7142857f, 2.0f * s[31]);
    return a + b;
}

float highlightRatioFor(float l) {
    if (!(l > 0.2f)) return 8.0f;
    if (l >= 0.8f) return 1.2f;
    const float m = l * -5.2778f;
    const double u = static_cast<double>(m) + static_cast<double>(3.9444f);
    const double s = static_cast<double>(l) * static_cast<double>(l);
    return static_cast<float>(std::fma(s, static_cast<double>(2.7778f), u));
}

}  // namespace

float meanLumaOf(const LumaHistogram& histogram) {
    float weighted = 0.0f;
    for (uint32_t i = 0; i < 256; ++i) {
        weighted += static_cast<float>(i * histogram.bins[i]);  // product modulo 2^32
    }
    return (weighted * 0.003921569f) / signedTotalAsFloat(histogramTotal(histogram));
}

namespace {

constexpr KernelForm<MeanLumaFn> kMeanLumaForms[] = {
    {"plain", KernelLevel::kPlain, meanLumaOf},
#if defined(__aarch64__)
    {"neon", KernelLevel::kNeon, meanLumaOfNeon},
#endif
};

}  // namespace

std::span<const KernelForm<MeanLumaFn>> meanLumaForms() { return kMeanLumaForms; }

BoostChoice chooseBoost(float meanLuma, const float bandShare[32]) {
    BoostChoice c;
    c.meanLuma = meanLuma;
    c.highlightFraction = highlightWeightOf(bandShare) * 0.03125f;
    c.meanLumaRatio = meanLuma > 0.5f ? std::fma(meanLuma, -13.6f, 14.8f) : 8.0f;
    c.highlightRatio = highlightRatioFor(c.highlightFraction);
    c.candidateRatio = (c.highlightRatio + c.meanLumaRatio) * 0.5f;
    return c;
}

void updateGains(ItmContext& ctx, const LumaHistogram& histogram, bool immediate, int smoothingSteps,
                 const GridLumaTables& grid, const GamutMatrix* matrix, const LutKernels& lut,
                 const GainPathKernels& paths) {
    if (ctx.boostRatio > kCurvePathGate) {
        const float meanLuma = paths.meanLuma(histogram);
        paths.bandShares(histogram, ctx.bandShare);
        const BoostChoice choice = chooseBoost(meanLuma, ctx.bandShare);
        if (choice.candidateRatio < ctx.boostRatio) {
            ctx.boostRatio = choice.candidateRatio;
            ctx.boostGain = boostGainFor(choice.candidateRatio);
        }
        CurveParams params;
        estimateCurveParams(params, histogram, ctx.boostGain, meanLuma, paths.curve.splitSearch);
        float smoothedShare[256];
        paths.curve.bandShareCurve(ctx.bandShare, smoothedShare);
        paths.curve.gridGains(params, smoothedShare, grid, ctx.gridGain);
    } else {
        paths.flatGain(grid.linearLuma, ctx.boostGain, ctx.gridGain);
    }
    buildLuts(lut, ctx.gridGain, ctx.baseScale, matrix, immediate, smoothingSteps, ctx.targetLut, ctx.outputLut);
}

}  // namespace lumivex
