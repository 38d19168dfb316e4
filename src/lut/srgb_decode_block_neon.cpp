#include "lut/srgb_decode_block.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace lumivex {

namespace {

// Two table entries by ordinary loads.
inline float64x2_t lookup2(const double* table, uint64_t index0, uint64_t index1) {
    const float64x2_t low = vld1q_dup_f64(table + index0);
    return vld1q_lane_f64(table + index1, low, 1);
}

}  // namespace

// powerByTable and the rounding guard of srgbToLinearIfCertain, step for step,
// in the two double lanes of NEON, the linear branch beside it. Lanes beyond
// the table's range or near a rounding boundary take the scalar form.
//
// Every constant stays in a register across the loop: the empty asm hides
// their values from the compiler, which would otherwise load most of them
// from memory again at every step. The multipliers sit two to a register and
// are read by lane; a product by lane is the same multiplication.
void srgbToLinearBlockNeon(const DecodeTables& t, const float* in, float* out, int n) {
    using namespace decode_detail;
    float64x2_t scaleAndHalf = {0.9478672985781991, 0.5};
    float64x2_t quarterAndInvLn2 = {0.25, kInvLn2};
    float64x2_t powerAndSteps = {2.4, 256.0};
    float64x2_t stepAndLn2 = {1.0 / 256.0, kLn2};
    float64x2_t sixthAndLinear = {0.16666666666666666, 0.07739938080495357};
    float64x2_t offset = vdupq_n_f64(0.05213270142180095);
    float64x2_t minusOne = vdupq_n_f64(-1.0);
    float64x2_t third = vdupq_n_f64(0.3333333333333333);
    float64x2_t shift = vdupq_n_f64(0x1.8p52);  // 1.5 x 2^52
    float64x2_t one = vdupq_n_f64(1.0);
    float64x2_t half = vdupq_n_f64(0.5);
    float64x2_t linearEdge = vdupq_n_f64(0.04045);
    float64x2_t large = vdupq_n_f64(kLargeBase);
    uint64x2_t mantissa = vdupq_n_u64(0x000FFFFFFFFFFFFFull);
    uint64x2_t oneBits = vdupq_n_u64(0x3FF0000000000000ull);
    uint64x2_t bias = vdupq_n_u64(1023);
    uint64x2_t droppedMask = vdupq_n_u64(kFloatDropped);
    int64x2_t halfway = vdupq_n_s64(static_cast<int64_t>(kFloatHalfway));
    uint64x2_t margin = vdupq_n_u64(kTrustMargin);
    asm("" : "+w"(scaleAndHalf), "+w"(quarterAndInvLn2), "+w"(powerAndSteps), "+w"(stepAndLn2), "+w"(sixthAndLinear),
        "+w"(offset), "+w"(minusOne), "+w"(third), "+w"(shift), "+w"(one));
    asm("" : "+w"(half), "+w"(linearEdge), "+w"(large), "+w"(mantissa), "+w"(oneBits), "+w"(bias), "+w"(droppedMask),
        "+w"(halfway), "+w"(margin));
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        const float64x2_t x = vcvt_f64_f32(vld1_f32(in + k));
        const float64x2_t u = vfmaq_laneq_f64(offset, x, scaleAndHalf, 0);
        // Lanes the table decides: x > 0.04045 and u < 2^40 (false for NaN).
        const uint64x2_t onTable = vcgtq_f64(x, linearEdge);
        const uint64x2_t inRange = vandq_u64(onTable, vcltq_f64(u, large));
        const uint64x2_t bits = vreinterpretq_u64_f64(u);
        const uint64_t bits0 = vgetq_lane_u64(bits, 0);
        const uint64_t bits1 = vgetq_lane_u64(bits, 1);
        const uint64_t i0 = (bits0 >> 44) & 255u;
        const uint64_t i1 = (bits1 >> 44) & 255u;
        const float64x2_t exponent = vcvtq_f64_s64(vreinterpretq_s64_u64(vsubq_u64(vshrq_n_u64(bits, 52), bias)));
        const float64x2_t m = vreinterpretq_f64_u64(vorrq_u64(vandq_u64(bits, mantissa), oneBits));
        const float64x2_t r = vfmaq_f64(minusOne, m, lookup2(t.inverseCentre, i0, i1));
        const float64x2_t r2 = vmulq_f64(r, r);
        const float64x2_t series = vaddq_f64(vsubq_f64(r, vmulq_laneq_f64(r2, scaleAndHalf, 1)),
                                             vmulq_f64(vmulq_f64(r2, r), vsubq_f64(third, vmulq_laneq_f64(r, quarterAndInvLn2, 0))));
        const float64x2_t log2u = vaddq_f64(vaddq_f64(exponent, lookup2(t.log2Centre, i0, i1)),
                                            vmulq_laneq_f64(series, quarterAndInvLn2, 1));
        const float64x2_t e = vmulq_laneq_f64(log2u, powerAndSteps, 0);
        const float64x2_t whole = vsubq_f64(vaddq_f64(vmulq_laneq_f64(e, powerAndSteps, 1), shift), shift);
        const float64x2_t z = vmulq_laneq_f64(vsubq_f64(e, vmulq_laneq_f64(whole, stepAndLn2, 0)), stepAndLn2, 1);
        const float64x2_t z2 = vmulq_f64(z, z);
        const float64x2_t q = vaddq_f64(vaddq_f64(one, z), vmulq_f64(z2, vaddq_f64(half, vmulq_laneq_f64(z, sixthAndLinear, 0))));
        // A whole number as an integer; outside the table's lanes the value is
        // whatever the conversion gives, and those lanes are not used.
        const int64x2_t n64 = vcvtq_s64_f64(whole);
        const uint64_t w0 = static_cast<uint64_t>(vgetq_lane_s64(n64, 0)) & 255u;
        const uint64_t w1 = static_cast<uint64_t>(vgetq_lane_s64(n64, 1)) & 255u;
        const float64x2_t scaled = vmulq_f64(lookup2(t.exp2Step, w0, w1), q);
        // 2^(n >> 8) into the exponent: the arithmetic shift of n, moved up by 52.
        const uint64x2_t yBits = vaddq_u64(vreinterpretq_u64_f64(scaled),
                                           vshlq_n_u64(vreinterpretq_u64_s64(vshrq_n_s64(n64, 8)), 52));
        // |dropped - halfway|: both are below 2^29.
        const int64x2_t fromHalfway = vsubq_s64(vreinterpretq_s64_u64(vandq_u64(yBits, droppedMask)), halfway);
        const uint64x2_t distance = vreinterpretq_u64_s64(vabsq_s64(fromHalfway));
        const uint64x2_t trustedTable = vandq_u64(inRange, vcgeq_u64(distance, margin));
        // The linear branch (x <= 0.04045, NaN included) in the same lanes.
        const float64x2_t linearPart = vmulq_laneq_f64(x, sixthAndLinear, 1);
        const float64x2_t result = vbslq_f64(onTable, vreinterpretq_f64_u64(yBits), linearPart);
        vst1_f32(out + k, vcvt_f32_f64(result));
        // Trusted: on the linear branch, or decided by the table.
        const uint32x4_t trusted = vreinterpretq_u32_u64(vornq_u64(trustedTable, onTable));
        if (vminvq_u32(trusted) == 0) {
            if (vgetq_lane_u32(trusted, 0) == 0) out[k] = srgbToLinearByTable(t, in[k]);
            if (vgetq_lane_u32(trusted, 2) == 0) out[k + 1] = srgbToLinearByTable(t, in[k + 1]);
        }
    }
    for (; k < n; ++k) out[k] = srgbToLinearByTable(t, in[k]);
}

}  // namespace lumivex

#endif
