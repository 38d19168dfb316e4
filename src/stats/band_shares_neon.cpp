#include "stats/band_shares.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace lumivex {

// Four bands (32 bins) a step: two four-way de-interleaving loads and the
// unzips of their halves give, for each j, bin 8k + j of the four bands in
// four lanes, so a band's sum takes its bins in the plain order (0 + b0 is
// b0 exactly, the counts being at least 0). The total then takes the bands
// one after the other, as the plain form does.
void computeBandSharesNeon(const LumaHistogram& histogram, float bandShare[32]) {
    float32x4_t sums[8];
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) {
        const uint32x4x4_t a = vld4q_u32(&histogram.bins[32 * q]);       // bins 0..15 of the four bands
        const uint32x4x4_t b = vld4q_u32(&histogram.bins[32 * q + 16]);  // bins 16..31
        float32x4_t sum = vcvtq_f32_u32(vuzp1q_u32(a.val[0], b.val[0]));
        sum = vaddq_f32(sum, vcvtq_f32_u32(vuzp1q_u32(a.val[1], b.val[1])));
        sum = vaddq_f32(sum, vcvtq_f32_u32(vuzp1q_u32(a.val[2], b.val[2])));
        sum = vaddq_f32(sum, vcvtq_f32_u32(vuzp1q_u32(a.val[3], b.val[3])));
        sum = vaddq_f32(sum, vcvtq_f32_u32(vuzp2q_u32(a.val[0], b.val[0])));
        sum = vaddq_f32(sum, vcvtq_f32_u32(vuzp2q_u32(a.val[1], b.val[1])));
        sum = vaddq_f32(sum, vcvtq_f32_u32(vuzp2q_u32(a.val[2], b.val[2])));
        sums[q] = vaddq_f32(sum, vcvtq_f32_u32(vuzp2q_u32(a.val[3], b.val[3])));
    }
    float total = 0.0f;
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) {
        total += vgetq_lane_f32(sums[q], 0);
        total += vgetq_lane_f32(sums[q], 1);
        total += vgetq_lane_f32(sums[q], 2);
        total += vgetq_lane_f32(sums[q], 3);
    }
    const float r = 1.0f / total;
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) vst1q_f32(bandShare + 4 * q, vmulq_n_f32(vmulq_n_f32(sums[q], 32.0f), r));
}

}  // namespace lumivex

#endif
