#include "stats/gain_update.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include "common/histogram_sums.h"

namespace lumivex {

// The products bin x count and their conversions four bins a step, added to
// the sum lane after lane, so in the plain order; the total of the counts
// (a sum modulo 2^32, in any order) in four lanes.
float meanLumaOfNeon(const LumaHistogram& histogram) {
    uint32x4_t bin = {0u, 1u, 2u, 3u};
    const uint32x4_t four = vdupq_n_u32(4u);
    uint32x4_t totals = vdupq_n_u32(0u);
    float weighted = 0.0f;
#pragma GCC unroll 4
    for (int i = 0; i < 256; i += 4) {
        const uint32x4_t counts = vld1q_u32(&histogram.bins[i]);
        totals = vaddq_u32(totals, counts);
        const float32x4_t products = vcvtq_f32_u32(vmulq_u32(counts, bin));  // modulo 2^32
        weighted += vgetq_lane_f32(products, 0);
        weighted += vgetq_lane_f32(products, 1);
        weighted += vgetq_lane_f32(products, 2);
        weighted += vgetq_lane_f32(products, 3);
        bin = vaddq_u32(bin, four);
    }
    return (weighted * 0.003921569f) / signedTotalAsFloat(vaddvq_u32(totals));
}

}  // namespace lumivex

#endif
