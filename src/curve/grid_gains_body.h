// The grid-gain stages' loops, inlined into each form: the plain one and the
// fused-multiply-add one (which then computes every std::fma by one
// instruction).
#pragma once

#include <bit>
#include <cmath>

#include "common/lut_grid.h"
#include "curve/curve_params.h"
#include "curve/gamma_ramp.h"

namespace lumivex::grid_gains_detail {

// Normalised position of bin v: v x (1/255) in double, rounded to single.
inline float binPosition(double v) { return static_cast<float>(v * 0.00392156862745098); }

// Whole bin number of a curve parameter, held within 0..256 so that no loop
// can leave the 256-entry tables.
inline int wholeBin(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 256.0f) return 256;
    return static_cast<int>(v);
}

inline constexpr float kCrowdedShare = 1.2f;
inline constexpr float kMappedLuma = 0.392f;

// For the vector samplers: each bin's gain and its rise to the next (the same
// subtraction the plain form makes per point) side by side in one 64-bit
// slot, so that one load fetches both.
struct GainAndRise {
    float gain;
    float rise;
};
static_assert(sizeof(GainAndRise) == sizeof(double));

inline void gainAndRisePairs(const float adaptedGain[256], double pairs[256]) {
    for (int k = 0; k < 255; ++k) {
        pairs[k] = std::bit_cast<double>(GainAndRise{adaptedGain[k], adaptedGain[k + 1] - adaptedGain[k]});
    }
    pairs[255] = std::bit_cast<double>(GainAndRise{adaptedGain[255], 0.0f});  // a luma below 1 never gets here
}

// The curve read off at the luma of grid points first..end-1 from 0.392 up;
// the others keep their gain.
[[gnu::always_inline]] inline void samplePointRange(const float adaptedGain[256], const float gridLuma[],
                                                    float gridGain[], int first, int end) {
    for (int i = first; i < end; ++i) {
        const float y = gridLuma[i];
        if (y < kMappedLuma) continue;  // keeps the gain of the last flat build
        const float p = y * 255.0f;
        const int k = static_cast<int>(p);
        const float f = p - static_cast<float>(k);
        gridGain[i] = std::fma(adaptedGain[k + 1] - adaptedGain[k], f, adaptedGain[k]);
    }
}

// The rise from lowBin to highBin: a cubic Hermite from baseLevel to
// endLevel with the end tangent span x endSlope, at a bin's position.
struct Rise {
    float lo;
    float inv;
    float tangent;
    float baseLevel;
    float endLevel;
};

inline Rise riseOf(const CurveParams& params) {
    const float lo = binPosition(params.lowBin);
    const float span = binPosition(params.highBin) - lo;
    return {lo, 1.0f / span, span * params.endSlope, params.baseLevel, params.endLevel};
}

inline float riseLevel(const Rise& r, float position) {
    const float t = (position - r.lo) * r.inv;
    const float t2 = t * t;
    const float t3 = t * t2;
    const float a = t2 * 3.0f;
    const float b = t3 + t3;
    const float h00 = (1.0f - a) + b;
    const float h01 = a - b;
    const float h11 = t3 - t2;
    float level = r.baseLevel * h00;
    level = std::fma(h11, r.tangent, level);
    return std::fma(r.endLevel, h01, level);
}

// The straight part above highBin, at a bin's position.
inline float straightLevel(const CurveParams& params, float hi, float position) {
    return std::fma(params.endSlope, position - hi, params.endLevel);
}

[[gnu::always_inline]] inline void gainStepsBody(const CurveParams& params, float gainStep[256]) {
    float binCurve[256] = {};
    for (int i = 0; i < 256 && static_cast<float>(i) < params.lowBin; ++i) {
        binCurve[i] = 0.2f * kGammaRamp[i];
    }
    const float hi = binPosition(params.highBin);
    const int lowWhole = wholeBin(params.lowBin);
    if (lowWhole < 256 && params.highBin > static_cast<float>(lowWhole)) {
        const Rise rise = riseOf(params);
        int i = lowWhole;
        do {
            binCurve[i] = riseLevel(rise, binPosition(i)) * kGammaRamp[i];
            ++i;
        } while (i < 256 && static_cast<float>(i) < params.highBin);
    }
    for (int i = wholeBin(params.highBin); i <= 255; ++i) {
        binCurve[i] = straightLevel(params, hi, binPosition(i)) * kGammaRamp[i];
    }
    gainStep[0] = 0.0f;
    for (int j = 1; j < 256; ++j) gainStep[j] = binCurve[j] - binCurve[j - 1];
}

// The weight of bin i's step: halved at most where the smoothed share is
// crowded, from the low bin up.
template <typename Max>
inline float stepWeight(const CurveParams& params, const float smoothedShare[256], int i) {
    float weight = 1.0f;
    const float share = smoothedShare[i];
    if (!(params.lowBin > static_cast<float>(i)) && share > kCrowdedShare) {
        weight = Max::of(kCrowdedShare / share, 0.5f);
    }
    return weight;
}

// Max is std::fmax or an equal compare; sample(adaptedGain, gridGain) reads
// the curve off at the grid.
template <typename Max, typename Sample>
[[gnu::always_inline]] inline void gridGainsBody(const CurveParams& params, const float smoothedShare[256],
                                                 float gridGain[], Sample sample) {
    float gainStep[256];
    gainStepsBody(params, gainStep);

    float adaptedGain[256];
    float acc = 0.0f;
    for (int i = 0; i < 256; ++i) {
        acc = std::fma(gainStep[i], stepWeight<Max>(params, smoothedShare, i), acc);
        adaptedGain[i] = acc;
    }

    sample(adaptedGain, gridGain);
    gridGain[kLutEntries - 1] = adaptedGain[255];
}

}  // namespace lumivex::grid_gains_detail
