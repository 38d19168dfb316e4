#include "curve/band_share_curve.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace lumivex {

// expandBandSharesPlain on NEON. Bins 8k + 4..8k + 11 all lie between the
// centres of bands k and k + 1, at fractions 0/8..7/8: two fused
// multiply-adds each band. The moving mean takes four bins a step where the
// whole window lies within 0..255 (count 7, 1/7 rounded as the plain form
// rounds it), summed from the lowest bin up as the plain form sums.
void expandBandSharesNeon(const float bandShare[32], float smoothedShare[256]) {
    float expanded[256];
    for (int j = 0; j < 4; ++j) expanded[j] = bandShare[0];
    for (int j = 252; j < 256; ++j) expanded[j] = bandShare[31];
    const float32x4_t lowEighths = {0.0f, 0.125f, 0.25f, 0.375f};
    const float32x4_t highEighths = {0.5f, 0.625f, 0.75f, 0.875f};
    for (int k = 0; k < 31; ++k) {
        const float32x4_t rise = vdupq_n_f32(bandShare[k + 1] - bandShare[k]);
        const float32x4_t base = vdupq_n_f32(bandShare[k]);
        vst1q_f32(expanded + 8 * k + 4, vfmaq_f32(base, rise, lowEighths));
        vst1q_f32(expanded + 8 * k + 8, vfmaq_f32(base, rise, highEighths));
    }

    for (int n = 0; n < 100; ++n) smoothedShare[n] = 0.0f;
    const float32x4_t seventh = vdupq_n_f32(1.0f / 7.0f);
    int n = 100;
    for (; n + 4 <= 253; n += 4) {
        float32x4_t sum = vdupq_n_f32(0.0f);
        for (int j = -3; j <= 3; ++j) sum = vaddq_f32(sum, vld1q_f32(expanded + n + j));
        vst1q_f32(smoothedShare + n, vmulq_f32(sum, seventh));
    }
    band_share_detail::movingMeanFrom(n, expanded, smoothedShare);
}

}  // namespace lumivex

#endif
