#include "curve/grid_gains.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/fast_variant.h"
#include "common/lut_grid.h"
#include "curve/gamma_ramp.h"

namespace lumivex {
namespace {

// Normalised position of bin v: v x (1/255) in double, rounded to single.
float binPosition(double v) { return static_cast<float>(v * 0.00392156862745098); }

// Whole bin number of a curve parameter, held within 0..256 so that no loop
// can leave the 256-entry tables.
int wholeBin(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 256.0f) return 256;
    return static_cast<int>(v);
}

constexpr float kCrowdedShare = 1.2f;
constexpr float kMappedLuma = 0.392f;

// The curve read off at the luma of grid points first..end-1 from 0.392 up;
// the others keep their gain.
void samplePointRange(const float adaptedGain[256], const float gridLuma[], float gridGain[], int first, int end) {
    for (int i = first; i < end; ++i) {
        const float y = gridLuma[i];
        if (y < kMappedLuma) continue;  // keeps the gain of the last flat build
        const float p = y * 255.0f;
        const int k = static_cast<int>(p);
        const float f = p - static_cast<float>(k);
        gridGain[i] = std::fma(adaptedGain[k + 1] - adaptedGain[k], f, adaptedGain[k]);
    }
}

#if LUMIVEX_HAS_FAST_VARIANT && !defined(LUMIVEX_PLAIN_KERNELS)
// The same eight points a step on AVX2; the curve's entries are fetched by
// ordinary loads (hardware gathers are slow on many x86 cores) and the old
// gain is kept below 0.392 by a blend instead of a branch.
LUMIVEX_TARGET_FAST void sampleGridGainsFast(const float adaptedGain[256], const float gridLuma[], float gridGain[]) {
    const __m256 binsPerUnit = _mm256_set1_ps(255.0f);
    const __m256 mappedLuma = _mm256_set1_ps(kMappedLuma);
    int i = 0;
    for (; i + 8 <= kLutEntries - 1; i += 8) {
        const __m256 y = _mm256_loadu_ps(gridLuma + i);
        const __m256 p = _mm256_mul_ps(y, binsPerUnit);
        const __m256i k = _mm256_cvttps_epi32(p);
        const __m256 f = _mm256_sub_ps(p, _mm256_cvtepi32_ps(k));
        alignas(32) int bin[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(bin), k);
        const __m256 low = _mm256_setr_ps(adaptedGain[bin[0]], adaptedGain[bin[1]], adaptedGain[bin[2]],
                                          adaptedGain[bin[3]], adaptedGain[bin[4]], adaptedGain[bin[5]],
                                          adaptedGain[bin[6]], adaptedGain[bin[7]]);
        const __m256 high = _mm256_setr_ps(adaptedGain[bin[0] + 1], adaptedGain[bin[1] + 1], adaptedGain[bin[2] + 1],
                                           adaptedGain[bin[3] + 1], adaptedGain[bin[4] + 1], adaptedGain[bin[5] + 1],
                                           adaptedGain[bin[6] + 1], adaptedGain[bin[7] + 1]);
        const __m256 sampled = _mm256_fmadd_ps(_mm256_sub_ps(high, low), f, low);
        const __m256 keep = _mm256_cmp_ps(y, mappedLuma, _CMP_LT_OQ);
        _mm256_storeu_ps(gridGain + i, _mm256_blendv_ps(sampled, _mm256_loadu_ps(gridGain + i), keep));
    }
    samplePointRange(adaptedGain, gridLuma, gridGain, i, kLutEntries - 1);
}
#endif

}  // namespace

void sampleGridGainsPlain(const float adaptedGain[256], const float gridLuma[], float gridGain[]) {
    samplePointRange(adaptedGain, gridLuma, gridGain, 0, kLutEntries - 1);
}

void sampleGridGains(const float adaptedGain[256], const float gridLuma[], float gridGain[]) {
#if LUMIVEX_HAS_FAST_VARIANT && !defined(LUMIVEX_PLAIN_KERNELS)
    if (cpuHasFastVariant()) {
        sampleGridGainsFast(adaptedGain, gridLuma, gridGain);
        return;
    }
#endif
    sampleGridGainsPlain(adaptedGain, gridLuma, gridGain);
}

void buildGainSteps(const CurveParams& params, float gainStep[256]) {
    float binCurve[256] = {};

    for (int i = 0; i < 256 && static_cast<float>(i) < params.lowBin; ++i) {
        binCurve[i] = 0.2f * kGammaRamp[i];
    }

    const float hi = binPosition(params.highBin);
    const int lowWhole = wholeBin(params.lowBin);
    if (lowWhole < 256 && params.highBin > static_cast<float>(lowWhole)) {
        const float lo = binPosition(params.lowBin);
        const float span = hi - lo;
        const float inv = 1.0f / span;
        const float tangent = span * params.endSlope;
        int i = lowWhole;
        do {
            const float t = (binPosition(i) - lo) * inv;
            const float t2 = t * t;
            const float t3 = t * t2;
            const float a = t2 * 3.0f;
            const float b = t3 + t3;
            const float h00 = (1.0f - a) + b;
            const float h01 = a - b;
            const float h11 = t3 - t2;
            float level = params.baseLevel * h00;
            level = std::fma(h11, tangent, level);
            level = std::fma(params.endLevel, h01, level);
            binCurve[i] = level * kGammaRamp[i];
            ++i;
        } while (i < 256 && static_cast<float>(i) < params.highBin);
    }

    for (int i = wholeBin(params.highBin); i <= 255; ++i) {
        binCurve[i] = std::fma(params.endSlope, binPosition(i) - hi, params.endLevel) * kGammaRamp[i];
    }

    gainStep[0] = 0.0f;
    for (int j = 1; j < 256; ++j) gainStep[j] = binCurve[j] - binCurve[j - 1];
}

void expandBandShares(const float bandShare[32], float smoothedShare[256]) {
    float expanded[256];
    for (int j = 0; j < 4; ++j) expanded[j] = bandShare[0];
    for (int j = 252; j < 256; ++j) expanded[j] = bandShare[31];
    for (int j = 4; j < 252; ++j) {
        const int x = j - 4;
        const int k = x / 8;
        const float f = static_cast<float>(x % 8) / 8.0f;
        expanded[j] = std::fma(bandShare[k + 1] - bandShare[k], f, bandShare[k]);
    }

    for (int n = 0; n < 100; ++n) smoothedShare[n] = 0.0f;
    for (int n = 100; n < 256; ++n) {
        const int last = n + 3 < 255 ? n + 3 : 255;
        float sum = 0.0f;
        for (int j = n - 3; j <= last; ++j) sum += expanded[j];
        const float count = static_cast<float>(last - (n - 3) + 1);
        smoothedShare[n] = sum * (1.0f / count);
    }
}

void buildGridGains(const CurveParams& params, const float bandShare[32], const float gridLuma[],
                    float gridGain[]) {
    float smoothedShare[256];
    float gainStep[256];
    expandBandShares(bandShare, smoothedShare);
    buildGainSteps(params, gainStep);

    float adaptedGain[256];
    float acc = 0.0f;
    for (int i = 0; i < 256; ++i) {
        float weight = 1.0f;
        const float share = smoothedShare[i];
        if (!(params.lowBin > static_cast<float>(i)) && share > kCrowdedShare) {
            weight = std::fmax(kCrowdedShare / share, 0.5f);
        }
        acc = std::fma(gainStep[i], weight, acc);
        adaptedGain[i] = acc;
    }

    sampleGridGains(adaptedGain, gridLuma, gridGain);
    gridGain[kLutEntries - 1] = adaptedGain[255];
}

}  // namespace lumivex
