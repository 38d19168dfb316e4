#include "lut/srgb_decode_block.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace lumivex {

namespace {

// Two table entries by ordinary loads.
inline float64x2_t lookup2(const double* table, uint64x2_t index) {
    const float64x2_t low = vld1q_dup_f64(table + vgetq_lane_u64(index, 0));
    return vld1q_lane_f64(table + vgetq_lane_u64(index, 1), low, 1);
}

}  // namespace

// powerByTable and the rounding guard of srgbToLinearIfCertain, step for step,
// in the two double lanes of NEON, the linear branch beside it. Lanes beyond
// the table's range or near a rounding boundary take the scalar form.
void srgbToLinearBlockNeon(const DecodeTables& t, const float* in, float* out, int n) {
    using namespace decode_detail;
    const float64x2_t linearEdge = vdupq_n_f64(0.04045);
    const float64x2_t large = vdupq_n_f64(kLargeBase);
    const float64x2_t shift = vdupq_n_f64(0x1.8p52);  // 1.5 x 2^52
    const uint64x2_t byteMask = vdupq_n_u64(255);
    const uint64x2_t droppedMask = vdupq_n_u64(kFloatDropped);
    const uint64x2_t halfway = vdupq_n_u64(kFloatHalfway);
    const uint64x2_t margin = vdupq_n_u64(kTrustMargin);
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        const float64x2_t x = vcvt_f64_f32(vld1_f32(in + k));
        const float64x2_t u = vfmaq_f64(vdupq_n_f64(0.05213270142180095), x, vdupq_n_f64(0.9478672985781991));
        // Lanes the table decides: x > 0.04045 and u < 2^40 (false for NaN).
        const uint64x2_t inRange = vandq_u64(vcgtq_f64(x, linearEdge), vcltq_f64(u, large));
        const uint64x2_t bits = vreinterpretq_u64_f64(u);
        const int64x2_t exponent = vsubq_s64(vreinterpretq_s64_u64(vshrq_n_u64(bits, 52)), vdupq_n_s64(1023));
        const uint64x2_t index = vandq_u64(vshrq_n_u64(bits, 44), byteMask);
        const float64x2_t m = vreinterpretq_f64_u64(
            vorrq_u64(vandq_u64(bits, vdupq_n_u64(0x000FFFFFFFFFFFFFull)), vdupq_n_u64(0x3FF0000000000000ull)));
        const float64x2_t r = vfmaq_f64(vdupq_n_f64(-1.0), m, lookup2(t.inverseCentre, index));
        const float64x2_t r2 = vmulq_f64(r, r);
        const float64x2_t series =
            vaddq_f64(vsubq_f64(r, vmulq_f64(vdupq_n_f64(0.5), r2)),
                      vmulq_f64(vmulq_f64(r2, r), vsubq_f64(vdupq_n_f64(0.3333333333333333), vmulq_f64(vdupq_n_f64(0.25), r))));
        const float64x2_t log2u = vaddq_f64(vaddq_f64(vcvtq_f64_s64(exponent), lookup2(t.log2Centre, index)),
                                            vmulq_f64(series, vdupq_n_f64(kInvLn2)));
        const float64x2_t e = vmulq_f64(vdupq_n_f64(2.4), log2u);
        const float64x2_t whole = vsubq_f64(vaddq_f64(vmulq_f64(e, vdupq_n_f64(256.0)), shift), shift);
        const float64x2_t z = vmulq_f64(vsubq_f64(e, vmulq_f64(whole, vdupq_n_f64(1.0 / 256.0))), vdupq_n_f64(kLn2));
        const float64x2_t z2 = vmulq_f64(z, z);
        const float64x2_t q = vaddq_f64(vaddq_f64(vdupq_n_f64(1.0), z),
                                        vmulq_f64(z2, vaddq_f64(vdupq_n_f64(0.5), vmulq_f64(z, vdupq_n_f64(0.16666666666666666)))));
        // A whole number as an integer; outside the table's lanes the value is
        // whatever the conversion gives, and those lanes are not used.
        const int64x2_t n64 = vcvtq_s64_f64(whole);
        const float64x2_t scaled =
            vmulq_f64(lookup2(t.exp2Step, vandq_u64(vreinterpretq_u64_s64(n64), byteMask)), q);
        // 2^(n >> 8) into the exponent: the arithmetic shift of n, moved up by 52.
        const uint64x2_t yBits = vaddq_u64(vreinterpretq_u64_f64(scaled),
                                           vshlq_n_u64(vreinterpretq_u64_s64(vshrq_n_s64(n64, 8)), 52));
        const uint64x2_t dropped = vandq_u64(yBits, droppedMask);
        const uint64x2_t distance =
            vbslq_u64(vcgtq_u64(dropped, halfway), vsubq_u64(dropped, halfway), vsubq_u64(halfway, dropped));
        const uint64x2_t trustedTable = vandq_u64(inRange, vcgeq_u64(distance, margin));
        // The linear branch (x <= 0.04045, NaN included) in the same lanes.
        const uint64x2_t onLinear = vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(vcgtq_f64(x, linearEdge))));
        const float64x2_t linearPart = vmulq_f64(x, vdupq_n_f64(0.07739938080495357));
        const float64x2_t result = vbslq_f64(onLinear, linearPart, vreinterpretq_f64_u64(yBits));
        vst1_f32(out + k, vcvt_f32_f64(result));
        const uint64x2_t trusted = vorrq_u64(onLinear, trustedTable);
        if (vgetq_lane_u64(trusted, 0) == 0) out[k] = srgbToLinearByTable(t, in[k]);
        if (vgetq_lane_u64(trusted, 1) == 0) out[k + 1] = srgbToLinearByTable(t, in[k + 1]);
    }
    for (; k < n; ++k) out[k] = srgbToLinearByTable(t, in[k]);
}

}  // namespace lumivex

#endif
