#include "curve/band_share_curve.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace lumivex {

// expandBandSharesPlain on AVX2. Bins 8k + 4..8k + 11 all lie between the centres of bands
// k and k + 1, at fractions 0/8..7/8: one fused multiply-add each band. The
// moving mean takes eight bins a step where the whole window lies within
// 0..255 (count 7, 1/7 rounded as the plain form rounds it).
LUMIVEX_TARGET_AVX2_FMA void expandBandSharesAvx2Fma(const float bandShare[32], float smoothedShare[256]) {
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
    band_share_detail::movingMeanFrom(n, expanded, smoothedShare);
}

}  // namespace lumivex

#endif
