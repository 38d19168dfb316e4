#include "curve/curve_params.h"

#include <cmath>
#include <cstdint>

#include "common/fast_variant.h"
#include "common/float_conversion.h"
#include "common/float_max.h"
#include "common/histogram_sums.h"

namespace lumivex {

int lowBinFor(float meanLuma) {
    const int32_t bin = truncateToInt32(meanLuma * 255.0f);
    // A histogram whose 32-bit total wraps can give any mean; bins stop at 255.
    if (bin < 128) return 128;
    if (bin > 255) return 255;
    return bin;
}

namespace {

// Best split bin of the tail L..255 by between-class variance; equal scores
// keep the lower bin and bin 255 is never a candidate. Inlined into the plain
// form and the fused-multiply-add form; Max is std::fmax or an equal compare
// (the floors are positive numbers, and bestScore is never NaN and never -0).
template <typename Max>
[[gnu::always_inline]] inline int bestSplitBinBody(const LumaHistogram& h, int low) {
    const float total = signedTotalAsFloat(rangeTotal(h, low, 255));
    const float r = 1.0f / total;

    float w[256] = {};
    float muT = 0.0f;
    for (int i = low; i <= 255; ++i) {
        w[i] = (static_cast<float>(h.bins[i]) * static_cast<float>(i)) * r;
        muT += w[i];
    }

    float bestScore = 0.0f;
    int bestBin = low + 1;
    float m = w[low];
    float p = static_cast<float>(h.bins[low]) / total;
    for (int j = low + 1; j <= 254; ++j) {
        m = m + w[j];
        p = std::fma(static_cast<float>(h.bins[j]), r, p);
        float q = 1.0f - p;
        p = Max::of(p, 1e-7f);  // the floored weight is what the next bin adds to
        q = Max::of(q, 1e-7f);
        const float d = (muT - m) / q - m / p;
        const float score = (d * d) * (q * p);
        if (score > bestScore) bestBin = j;
        bestScore = Max::of(score, bestScore);
    }
    return bestBin;
}

#if LUMIVEX_HAS_FAST_VARIANT && !defined(LUMIVEX_PLAIN_KERNELS)
LUMIVEX_TARGET_FAST int bestSplitBinFast(const LumaHistogram& h, int low) {
    return bestSplitBinBody<CompareMax>(h, low);
}
#endif

}  // namespace

int bestSplitBinPlain(const LumaHistogram& h, int low) { return bestSplitBinBody<LibmMax>(h, low); }

int bestSplitBin(const LumaHistogram& h, int low) {
#if LUMIVEX_HAS_FAST_VARIANT && !defined(LUMIVEX_PLAIN_KERNELS)
    if (cpuHasFastVariant()) return bestSplitBinFast(h, low);
#endif
    return bestSplitBinPlain(h, low);
}

void estimateCurveParams(CurveParams& params, const LumaHistogram& histogram, float boostGain,
                         float meanLuma) {
    const int low = lowBinFor(meanLuma);
    int found = 255;
    if (low < 232) {
        found = bestSplitBin(histogram, low);
        if (found < 216) found = 216;
    }
    int high = found < low + 26 ? low + 26 : found;
    if (high > 255) high = 255;

    const float lowBin = static_cast<float>(low);
    const float highBin = static_cast<float>(high);
    const float numerator = std::fma(boostGain, 255.0f, -51.0f);
    const float denominator = (510.0f - (highBin + highBin)) + (highBin - lowBin);
    // The upper limit first: a NaN or +inf quotient gives 0.65, -inf gives 0.
    const float slope = std::fmax(std::fmin(numerator / denominator, 0.65f), 0.0f);
    const float width = (highBin - lowBin) * 0.003921569f;

    params.lowBin = lowBin;
    params.highBin = highBin;
    params.slope = slope;
    params.endSlope = slope + slope;
    params.baseLevel = 0.2f;
    params.endLevel = std::fma(width, slope, 0.2f);
}

}  // namespace lumivex
