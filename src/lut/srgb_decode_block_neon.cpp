#include "lut/srgb_decode_block.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace lumivex {

// powerByMantissa and the rounding guard of srgbToLinearIfCertain, step for
// step, in the two double lanes of NEON, two vectors (four values) a step, the
// linear branch beside it. Lanes beyond the table's range or near a rounding
// boundary take the plain form, srgbToLinear.
//
// Every constant stays in a register across the loop: the empty asm hides
// their values from the compiler, which would otherwise load them from memory
// again at every step. The series' coefficients sit two to a register and are
// read by lane; a multiply-add by lane is the same operation.
void srgbToLinearBlockNeon(const DecodeTables& t, const float* in, float* out, int n) {
    using namespace decode_detail;
    float64x2_t scaleAndLinear = {0.9478672985781991, 0.07739938080495357};
    float64x2_t c2AndC4 = {kPowC2, kPowC4};
    float64x2_t c5 = vdupq_n_f64(kPowC5);
    float64x2_t c1 = vdupq_n_f64(kPowC1);
    float64x2_t c3 = vdupq_n_f64(kPowC3);
    float64x2_t offset = vdupq_n_f64(0.05213270142180095);
    float64x2_t minusOne = vdupq_n_f64(-1.0);
    float64x2_t linearEdge = vdupq_n_f64(0.04045);
    float64x2_t large = vdupq_n_f64(kLargeBase);
    uint64x2_t mantissa = vdupq_n_u64(0x000FFFFFFFFFFFFFull);
    uint64x2_t oneBits = vdupq_n_u64(0x3FF0000000000000ull);
    uint64x2_t droppedMask = vdupq_n_u64(kFloatDropped);
    int64x2_t halfway = vdupq_n_s64(static_cast<int64_t>(kFloatHalfway));
    uint64x2_t margin = vdupq_n_u64(kTrustMargin);
    asm("" : "+w"(scaleAndLinear), "+w"(c2AndC4), "+w"(c5), "+w"(c1), "+w"(c3), "+w"(offset), "+w"(minusOne));
    asm("" : "+w"(linearEdge), "+w"(large), "+w"(mantissa), "+w"(oneBits), "+w"(droppedMask), "+w"(halfway),
        "+w"(margin));
    // The tables' addresses in registers too, so an entry is one load.
    const double* inverse = t.inverseCentre + 2;
    const double* exponentPower = t.exponentPower;
    const double* mantissaPower = t.mantissaPower;
    asm("" : "+r"(inverse), "+r"(exponentPower), "+r"(mantissaPower));

    // Two values: the decoded doubles, and in trusted all ones where they
    // are certain (the linear branch, or the table clear of a boundary).
    auto decode2 = [&](float64x2_t x, uint64x2_t& trusted) __attribute__((always_inline)) {
        const float64x2_t u = vfmaq_laneq_f64(offset, x, scaleAndLinear, 0);
        // Lanes the table decides: x > 0.04045 and u < 2^40 (false for NaN).
        const uint64x2_t onTable = vcgtq_f64(x, linearEdge);
        const uint64x2_t inRange = vandq_u64(onTable, vcltq_f64(u, large));
        const uint64x2_t bits = vreinterpretq_u64_f64(u);
        const uint64_t bits0 = vgetq_lane_u64(bits, 0);
        const uint64_t bits1 = vgetq_lane_u64(bits, 1);
        const uint64_t j0 = (bits0 >> 46) & 63u;
        const uint64_t j1 = (bits1 >> 46) & 63u;
        const uint64_t e0 = (bits0 >> 52) & 63u;
        const uint64_t e1 = (bits1 >> 52) & 63u;
        const float64x2_t m = vreinterpretq_f64_u64(vorrq_u64(vandq_u64(bits, mantissa), oneBits));
        const float64x2_t r = vfmaq_f64(minusOne, m, float64x2_t{inverse[4 * j0], inverse[4 * j1]});
        const float64x2_t r2 = vmulq_f64(r, r);
        const float64x2_t low = vfmaq_laneq_f64(c1, r, c2AndC4, 0);
        const float64x2_t high = vfmaq_f64(vfmaq_laneq_f64(c3, r, c2AndC4, 1), r2, c5);
        const float64x2_t s = vmulq_f64(r, vfmaq_f64(low, r2, high));
        const float64x2_t scale = vmulq_f64(float64x2_t{exponentPower[e0], exponentPower[e1]},
                                            float64x2_t{mantissaPower[j0], mantissaPower[j1]});
        const uint64x2_t yBits = vreinterpretq_u64_f64(vfmaq_f64(scale, scale, s));
        // |dropped - halfway|: both are below 2^29.
        const int64x2_t fromHalfway = vsubq_s64(vreinterpretq_s64_u64(vandq_u64(yBits, droppedMask)), halfway);
        const uint64x2_t distance = vreinterpretq_u64_s64(vabsq_s64(fromHalfway));
        // Trusted: on the linear branch (x <= 0.04045, NaN included), or decided by the table.
        trusted = vornq_u64(vandq_u64(inRange, vcgeq_u64(distance, margin)), onTable);
        const float64x2_t linearPart = vmulq_laneq_f64(x, scaleAndLinear, 1);
        return vbslq_f64(onTable, vreinterpretq_f64_u64(yBits), linearPart);
    };

    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const float32x4_t x = vld1q_f32(in + k);
        uint64x2_t trustedLow, trustedHigh;
        const float64x2_t low = decode2(vcvt_f64_f32(vget_low_f32(x)), trustedLow);
        const float64x2_t high = decode2(vcvt_high_f64_f32(x), trustedHigh);
        vst1q_f32(out + k, vcvt_high_f32_f64(vcvt_f32_f64(low), high));
        // One lane of 32 bits from each value's mask.
        const uint32x4_t trusted = vuzp1q_u32(vreinterpretq_u32_u64(trustedLow), vreinterpretq_u32_u64(trustedHigh));
        if (vminvq_u32(trusted) == 0) {
            if (vgetq_lane_u32(trusted, 0) == 0) out[k] = srgbToLinear(in[k]);
            if (vgetq_lane_u32(trusted, 1) == 0) out[k + 1] = srgbToLinear(in[k + 1]);
            if (vgetq_lane_u32(trusted, 2) == 0) out[k + 2] = srgbToLinear(in[k + 2]);
            if (vgetq_lane_u32(trusted, 3) == 0) out[k + 3] = srgbToLinear(in[k + 3]);
        }
    }
    for (; k + 2 <= n; k += 2) {
        uint64x2_t trusted;
        vst1_f32(out + k, vcvt_f32_f64(decode2(vcvt_f64_f32(vld1_f32(in + k)), trusted)));
        if (vgetq_lane_u64(trusted, 0) == 0) out[k] = srgbToLinear(in[k]);
        if (vgetq_lane_u64(trusted, 1) == 0) out[k + 1] = srgbToLinear(in[k + 1]);
    }
    for (; k < n; ++k) out[k] = srgbToLinearByTable(t, in[k]);
}

}  // namespace lumivex

#endif
