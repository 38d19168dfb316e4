#include "curve/grid_gains.h"

#include <bit>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/fast_variant.h"
#include "common/float_max.h"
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
// The same eight points a step on AVX2, their bins read from the table
// initialisation made (the fraction is then p minus the bin, as the plain
// form has it). Each bin's gain and its rise to the next (the same
// subtraction the plain form makes per point) sit side by side, so one 64-bit
// load fetches both (hardware gathers are slow on many x86 cores). Runs of
// eight points below 0.392 are passed over; in the runs that straddle it a
// blend keeps the old gains.
LUMIVEX_TARGET_FAST void sampleGridGainsFast(const float adaptedGain[256], const float gridLuma[],
                                             const uint8_t gridBin[], float gridGain[]) {
    struct GainAndRise {
        float gain;
        float rise;
    };
    static_assert(sizeof(GainAndRise) == sizeof(double));
    double pairs[256];
    for (int k = 0; k < 255; ++k) {
        pairs[k] = std::bit_cast<double>(GainAndRise{adaptedGain[k], adaptedGain[k + 1] - adaptedGain[k]});
    }
    pairs[255] = std::bit_cast<double>(GainAndRise{adaptedGain[255], 0.0f});  // a luma below 1 never gets here

    const __m256 binsPerUnit = _mm256_set1_ps(255.0f);
    const __m256 mappedLuma = _mm256_set1_ps(kMappedLuma);
    int i = 0;
    for (; i + 8 <= kLutEntries - 1; i += 8) {
        const __m256 y = _mm256_loadu_ps(gridLuma + i);
        const __m256 keep = _mm256_cmp_ps(y, mappedLuma, _CMP_LT_OQ);
        const int kept = _mm256_movemask_ps(keep);
        if (kept == 0xFF) continue;
        const uint8_t* b = gridBin + i;
        // Pairs 0, 1, 4, 5 in one vector and 2, 3, 6, 7 in the other, so that
        // one shuffle within each half gathers the gains and one the rises.
        const __m128d p01 = _mm_loadh_pd(_mm_load_sd(pairs + b[0]), pairs + b[1]);
        const __m128d p23 = _mm_loadh_pd(_mm_load_sd(pairs + b[2]), pairs + b[3]);
        const __m128d p45 = _mm_loadh_pd(_mm_load_sd(pairs + b[4]), pairs + b[5]);
        const __m128d p67 = _mm_loadh_pd(_mm_load_sd(pairs + b[6]), pairs + b[7]);
        const __m256 even = _mm256_castpd_ps(_mm256_set_m128d(p45, p01));
        const __m256 odd = _mm256_castpd_ps(_mm256_set_m128d(p67, p23));
        const __m256 low = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 rise = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 bins = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))));
        const __m256 fraction = _mm256_sub_ps(_mm256_mul_ps(y, binsPerUnit), bins);
        const __m256 sampled = _mm256_fmadd_ps(rise, fraction, low);
        float* out = gridGain + i;
        _mm256_storeu_ps(out, kept == 0 ? sampled : _mm256_blendv_ps(sampled, _mm256_loadu_ps(out), keep));
    }
    samplePointRange(adaptedGain, gridLuma, gridGain, i, kLutEntries - 1);
}
#endif

}  // namespace

void sampleGridGainsPlain(const float adaptedGain[256], const float gridLuma[], float gridGain[]) {
    samplePointRange(adaptedGain, gridLuma, gridGain, 0, kLutEntries - 1);
}

uint8_t gridLumaBin(float luma) {
    const float p = luma * 255.0f;
    if (!(p > 0.0f)) return 0;
    if (p >= 255.0f) return 255;
    return static_cast<uint8_t>(p);
}

void sampleGridGains(const float adaptedGain[256], const GridLumaTables& grid, float gridGain[]) {
#if LUMIVEX_HAS_FAST_VARIANT && !defined(LUMIVEX_PLAIN_KERNELS)
    if (cpuHasFastVariant()) {
        sampleGridGainsFast(adaptedGain, grid.luma, grid.lumaBin, gridGain);
        return;
    }
#endif
    sampleGridGainsPlain(adaptedGain, grid.luma, gridGain);
}

namespace {

// The kernels' bodies, inlined into the plain form and into the
// fused-multiply-add form (LUMIVEX_TARGET_FAST), which then computes every
// std::fma by one instruction; Max is std::fmax or an equal compare.
[[gnu::always_inline]] inline void gainStepsBody(const CurveParams& params, float gainStep[256]) {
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

// The 7-bin moving mean of bins first..255 (first at least 100), the window
// held within the bins; the sum runs from the lowest bin up.
[[gnu::always_inline]] inline void movingMeanFrom(int first, const float expanded[256], float smoothedShare[256]) {
    for (int n = first; n < 256; ++n) {
        const int last = n + 3 < 255 ? n + 3 : 255;
        float sum = 0.0f;
        for (int j = n - 3; j <= last; ++j) sum += expanded[j];
        const float count = static_cast<float>(last - (n - 3) + 1);
        smoothedShare[n] = sum * (1.0f / count);
    }
}

void bandSharesPlain(const float bandShare[32], float smoothedShare[256]) {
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
    movingMeanFrom(100, expanded, smoothedShare);
}

#if LUMIVEX_HAS_FAST_VARIANT && !defined(LUMIVEX_PLAIN_KERNELS)
// The same on AVX2. Bins 8k + 4..8k + 11 all lie between the centres of bands
// k and k + 1, at fractions 0/8..7/8: one fused multiply-add each band. The
// moving mean takes eight bins a step where the whole window lies within
// 0..255 (count 7, 1/7 rounded as the plain form rounds it).
LUMIVEX_TARGET_FAST void bandSharesAvx2(const float bandShare[32], float smoothedShare[256]) {
    alignas(32) float expanded[256];
    for (int j = 0; j < 4; ++j) expanded[j] = bandShare[0];
    for (int j = 252; j < 256; ++j) expanded[j] = bandShare[31];
    const __m256 eighths = _mm256_setr_ps(0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f);
    for (int k = 0; k < 31; ++k) {
        const __m256 rise = _mm256_set1_ps(bandShare[k + 1] - bandShare[k]);
        _mm256_storeu_ps(expanded + 8 * k + 4, _mm256_fmadd_ps(rise, eighths, _mm256_set1_ps(bandShare[k])));
    }

    for (int n = 0; n < 100; ++n) smoothedShare[n] = 0.0f;
    const __m256 seventh = _mm256_set1_ps(1.0f / 7.0f);
    int n = 100;
    for (; n + 8 <= 253; n += 8) {
        __m256 sum = _mm256_setzero_ps();
        for (int j = -3; j <= 3; ++j) sum = _mm256_add_ps(sum, _mm256_loadu_ps(expanded + n + j));
        _mm256_storeu_ps(smoothedShare + n, _mm256_mul_ps(sum, seventh));
    }
    movingMeanFrom(n, expanded, smoothedShare);
}
#endif

template <typename Max, typename BandShares, typename Sample>
[[gnu::always_inline]] inline void gridGainsBody(const CurveParams& params, const float bandShare[32],
                                                 float gridGain[], BandShares bandShares, Sample sample) {
    float smoothedShare[256];
    float gainStep[256];
    bandShares(bandShare, smoothedShare);
    gainStepsBody(params, gainStep);

    float adaptedGain[256];
    float acc = 0.0f;
    for (int i = 0; i < 256; ++i) {
        float weight = 1.0f;
        const float share = smoothedShare[i];
        if (!(params.lowBin > static_cast<float>(i)) && share > kCrowdedShare) {
            weight = Max::of(kCrowdedShare / share, 0.5f);
        }
        acc = std::fma(gainStep[i], weight, acc);
        adaptedGain[i] = acc;
    }

    sample(adaptedGain, gridGain);
    gridGain[kLutEntries - 1] = adaptedGain[255];
}

#if LUMIVEX_HAS_FAST_VARIANT && !defined(LUMIVEX_PLAIN_KERNELS)
LUMIVEX_TARGET_FAST void buildGridGainsFast(const CurveParams& params, const float bandShare[32],
                                            const GridLumaTables& grid, float gridGain[]) {
    gridGainsBody<CompareMax>(params, bandShare, gridGain, bandSharesAvx2,
                              [&grid](const float adaptedGain[256], float gains[]) {
                                  sampleGridGainsFast(adaptedGain, grid.luma, grid.lumaBin, gains);
                              });
}
#endif

}  // namespace

void buildGainSteps(const CurveParams& params, float gainStep[256]) { gainStepsBody(params, gainStep); }

void expandBandShares(const float bandShare[32], float smoothedShare[256]) {
    bandSharesPlain(bandShare, smoothedShare);
}

void buildGridGainsPlain(const CurveParams& params, const float bandShare[32], const GridLumaTables& grid,
                         float gridGain[]) {
    gridGainsBody<LibmMax>(params, bandShare, gridGain, bandSharesPlain,
                           [&grid](const float adaptedGain[256], float gains[]) {
                               sampleGridGainsPlain(adaptedGain, grid.luma, gains);
                           });
}

void buildGridGains(const CurveParams& params, const float bandShare[32], const GridLumaTables& grid,
                    float gridGain[]) {
#if LUMIVEX_HAS_FAST_VARIANT && !defined(LUMIVEX_PLAIN_KERNELS)
    if (cpuHasFastVariant()) {
        buildGridGainsFast(params, bandShare, grid, gridGain);
        return;
    }
#endif
    buildGridGainsPlain(params, bandShare, grid, gridGain);
}

}  // namespace lumivex
