#include "curve/grid_gains.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <bit>

#include "common/float_max.h"
#include "common/lut_grid.h"
#include "curve/grid_gains_body.h"

namespace lumivex {

using namespace grid_gains_detail;

// The sampler eight points a step on AVX2, their bins read from the table
// initialisation made (the fraction is then p minus the bin, as the plain
// form has it). Each bin's gain and its rise to the next (the same
// subtraction the plain form makes per point) sit side by side, so one 64-bit
// load fetches both (hardware gathers are slow on many x86 cores). Runs of
// eight points below 0.392 are passed over; in the runs that straddle it a
// blend keeps the old gains.
LUMIVEX_TARGET_AVX2_FMA void sampleGridGainsAvx2Fma(const float adaptedGain[256], const GridLumaTables& grid,
                                                    float gridGain[]) {
    const float* gridLuma = grid.luma;
    const uint8_t* gridBin = grid.lumaBin;
    double pairs[256];
    gainAndRisePairs(adaptedGain, pairs);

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

LUMIVEX_TARGET_AVX2_FMA void buildGridGainsAvx2Fma(const CurveParams& params, const float smoothedShare[256],
                                                   const GridLumaTables& grid, float gridGain[]) {
    gridGainsBody<CompareMax>(params, smoothedShare, gridGain, [&grid](const float adaptedGain[256], float gains[]) {
        sampleGridGainsAvx2Fma(adaptedGain, grid, gains);
    });
}

}  // namespace lumivex

#endif
