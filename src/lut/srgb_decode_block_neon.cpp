#include "lut/srgb_decode_block.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace lumivex {

namespace {

// The float nearest 0.04045 lies below it, so the next float lies above, and
// x > 0.04045f in single precision is exactly (double)x > 0.04045.
constexpr float kLinearEdgeFloat = 0.04045f;
static_assert(static_cast<double>(kLinearEdgeFloat) < 0.04045);

// The rounding guard as one unsigned compare: |dropped - halfway| < margin
// exactly when dropped - (halfway - margin + 1), modulo 2^64, is below
// 2 margin - 1.
constexpr uint64_t kGuardLow = decode_detail::kFloatHalfway - decode_detail::kTrustMargin + 1;
constexpr uint64_t kGuardWidth = 2 * decode_detail::kTrustMargin - 1;

}  // namespace

// powerByMantissa and the rounding guard of srgbToLinearIfCertain, step for
// step, in the two double lanes of NEON, two vectors (four values) a step, the
// linear branch beside it. Lanes beyond the table's range or near a rounding
// boundary take the plain form, srgbToLinear.
//
// A step is written out in assembly, with its constants in registers across
// the loop; the compiler's own schedule of the same operations spent about a
// tenth more instructions on copies, spills and repeated moves. Per pair of
// values (A: the low two floats, B: the high two), in the order of
// powerByMantissa:
//   u = fma(x, 1/1.055, 0.055/1.055); its bits go to x8-x11 through the stack,
//   j = bits 46..51 and e = bits 52..57 of each;
//   m = the mantissa of u with the exponent of 1, by one bit insert;
//   {1/c, c^-2.4} = centreAndPower[j] by one load each, split by zips;
//   r = fma(m, 1/c, -1), r2 = r r, low = fma(r, c2, c1),
//   high = fma(r2, c5, fma(r, c4, c3)), s = r fma(r2, high, low),
//   scale = exponentPower[e] c^-2.4, y = fma(scale, s, scale);
//   decided: u < 2^40 and the guard's distance at least the margin.
// The branch (x > 0.04045f, which is exactly x > 0.04045) and the trust of
// the four values are decided in single-precision lanes.
void srgbToLinearBlockNeon(const DecodeTables& t, const float* in, float* out, int n) {
    using namespace decode_detail;
    const double* centreAndPower = &t.centreAndPower[0][0];
    const double* exponentPower = t.exponentPower;
    uint64_t spill[4];  // the bits of the four values of u, on their way to x8-x11

    // Runs of up to 64 values: the vector steps note the lanes they do not
    // trust, and the platform's pow decides those after the run, so that no
    // call in the loop makes the constants leave their registers (a call
    // keeps only the low halves of v8-v15); they are set up for each run.
    int k = 0;
    while (k + 4 <= n) {
        const int first = k;
        const int end = first + 64 < n ? first + 64 : n;
        uint64_t untrusted = 0;
        // Constants read by lane (a multiply-add by lane is the same operation,
        // and a duplicate of a lane is one instruction, as a copy would be) sit
        // two to a register.
        float64x2_t scaleAndLinear = {0.9478672985781991, 0.07739938080495357};
        float64x2_t c2AndC4 = {kPowC2, kPowC4};
        float64x2_t c5AndC1 = {kPowC5, kPowC1};
        float64x2_t c3AndOffset = {kPowC3, 0.05213270142180095};
        float64x2_t minusOne = vdupq_n_f64(-1.0);
        float32x4_t linearEdge = vdupq_n_f32(kLinearEdgeFloat);
        float64x2_t large = vdupq_n_f64(kLargeBase);
        uint64x2_t mantissa = vdupq_n_u64(0x000FFFFFFFFFFFFFull);
        uint64x2_t oneBits = vdupq_n_u64(0x3FF0000000000000ull);
        uint64x2_t droppedMask = vdupq_n_u64(kFloatDropped);
        uint64x2_t guardLow = vdupq_n_u64(kGuardLow);
        uint64x2_t guardWidth = vdupq_n_u64(kGuardWidth);
        // The empty asm hides the constants' values, so that the compiler keeps
        // them in registers rather than loading them again at every step.
        asm("" : "+w"(scaleAndLinear), "+w"(c2AndC4), "+w"(c5AndC1), "+w"(c3AndOffset), "+w"(minusOne),
            "+w"(linearEdge));
        asm("" : "+w"(large), "+w"(mantissa), "+w"(oneBits), "+w"(droppedMask), "+w"(guardLow), "+w"(guardWidth));
        for (; k + 4 <= end; k += 4) {
            const float32x4_t x = vld1q_f32(in + k);
            float32x4_t y;
            uint32x4_t trusted;
            asm("fcvtl  v16.2d, %[x].2s\n\t"
                "fcvtl2 v17.2d, %[x].4s\n\t"
                "dup    v18.2d, %[c3AndOffset].d[1]\n\t"
                "dup    v19.2d, %[c3AndOffset].d[1]\n\t"
                "fmla   v18.2d, v16.2d, %[scaleAndLinear].d[0]\n\t"  // u
                "fmla   v19.2d, v17.2d, %[scaleAndLinear].d[0]\n\t"
                "st1    {v18.2d, v19.2d}, [%[spill]]\n\t"
                "fmul   v16.2d, v16.2d, %[scaleAndLinear].d[1]\n\t"  // the linear branch, into y
                "fmul   v17.2d, v17.2d, %[scaleAndLinear].d[1]\n\t"
                "fcvtn  %[y].2s, v16.2d\n\t"
                "fcvtn2 %[y].4s, v17.2d\n\t"
                "fcmgt  v16.2d, %[large].2d, v18.2d\n\t"  // u < 2^40
                "fcmgt  v17.2d, %[large].2d, v19.2d\n\t"
                "uzp1   v20.4s, v16.4s, v17.4s\n\t"
                "ldp    x8, x9, [%[spill]]\n\t"
                "ldp    x10, x11, [%[spill], #16]\n\t"
                "bif    v18.16b, %[oneBits].16b, %[mantissa].16b\n\t"  // m
                "bif    v19.16b, %[oneBits].16b, %[mantissa].16b\n\t"
                "ubfx   x12, x8, #46, #6\n\t"  // j
                "ubfx   x13, x9, #46, #6\n\t"
                "ubfx   x14, x10, #46, #6\n\t"
                "ubfx   x15, x11, #46, #6\n\t"
                "ubfx   x8, x8, #52, #6\n\t"  // e
                "ubfx   x9, x9, #52, #6\n\t"
                "ubfx   x10, x10, #52, #6\n\t"
                "ubfx   x11, x11, #52, #6\n\t"
                "ldr    q0, [%[centreAndPower], x12, lsl #4]\n\t"
                "ldr    q1, [%[centreAndPower], x13, lsl #4]\n\t"
                "ldr    q2, [%[centreAndPower], x14, lsl #4]\n\t"
                "ldr    q3, [%[centreAndPower], x15, lsl #4]\n\t"
                "ldr    d4, [%[exponentPower], x8, lsl #3]\n\t"
                "ldr    d16, [%[exponentPower], x9, lsl #3]\n\t"
                "ldr    d5, [%[exponentPower], x10, lsl #3]\n\t"
                "ldr    d17, [%[exponentPower], x11, lsl #3]\n\t"
                "zip1   v6.2d, v0.2d, v1.2d\n\t"  // 1/c
                "zip2   v7.2d, v0.2d, v1.2d\n\t"  // c^-2.4
                "zip1   v0.2d, v2.2d, v3.2d\n\t"
                "zip2   v1.2d, v2.2d, v3.2d\n\t"
                "ins    v4.d[1], v16.d[0]\n\t"  // (2^E)^2.4
                "ins    v5.d[1], v17.d[0]\n\t"
                "fmul   v4.2d, v4.2d, v7.2d\n\t"  // scale
                "fmul   v5.2d, v5.2d, v1.2d\n\t"
                "mov    v2.16b, %[minusOne].16b\n\t"
                "mov    v3.16b, %[minusOne].16b\n\t"
                "fmla   v2.2d, v18.2d, v6.2d\n\t"  // r
                "fmla   v3.2d, v19.2d, v0.2d\n\t"
                "fmul   v18.2d, v2.2d, v2.2d\n\t"  // r2
                "fmul   v19.2d, v3.2d, v3.2d\n\t"
                "dup    v6.2d, %[c5AndC1].d[1]\n\t"
                "dup    v7.2d, %[c5AndC1].d[1]\n\t"
                "dup    v0.2d, %[c3AndOffset].d[0]\n\t"
                "dup    v1.2d, %[c3AndOffset].d[0]\n\t"
                "fmla   v6.2d, v2.2d, %[c2AndC4].d[0]\n\t"  // low
                "fmla   v7.2d, v3.2d, %[c2AndC4].d[0]\n\t"
                "fmla   v0.2d, v2.2d, %[c2AndC4].d[1]\n\t"
                "fmla   v1.2d, v3.2d, %[c2AndC4].d[1]\n\t"
                "fmla   v0.2d, v18.2d, %[c5AndC1].d[0]\n\t"  // high
                "fmla   v1.2d, v19.2d, %[c5AndC1].d[0]\n\t"
                "fmla   v6.2d, v18.2d, v0.2d\n\t"
                "fmla   v7.2d, v19.2d, v1.2d\n\t"
                "fmul   v6.2d, v2.2d, v6.2d\n\t"  // s
                "fmul   v7.2d, v3.2d, v7.2d\n\t"
                "fmla   v4.2d, v4.2d, v6.2d\n\t"  // the power
                "fmla   v5.2d, v5.2d, v7.2d\n\t"
                "and    v0.16b, v4.16b, %[droppedMask].16b\n\t"
                "and    v1.16b, v5.16b, %[droppedMask].16b\n\t"
                "sub    v0.2d, v0.2d, %[guardLow].2d\n\t"
                "sub    v1.2d, v1.2d, %[guardLow].2d\n\t"
                "cmhs   v0.2d, v0.2d, %[guardWidth].2d\n\t"  // clear of the boundary
                "cmhs   v1.2d, v1.2d, %[guardWidth].2d\n\t"
                "uzp1   v0.4s, v0.4s, v1.4s\n\t"
                "and    v0.16b, v0.16b, v20.16b\n\t"  // decided
                "fcmgt  v1.4s, %[x].4s, %[linearEdge].4s\n\t"  // the table branch (false for NaN)
                "orn    %[trusted].16b, v0.16b, v1.16b\n\t"
                "fcvtn  v2.2s, v4.2d\n\t"
                "fcvtn2 v2.4s, v5.2d\n\t"
                "bit    %[y].16b, v2.16b, v1.16b\n\t"
                : [y] "=&w"(y), [trusted] "=&w"(trusted)
                : [x] "w"(x), [scaleAndLinear] "w"(scaleAndLinear), [c2AndC4] "w"(c2AndC4), [c5AndC1] "w"(c5AndC1),
                  [c3AndOffset] "w"(c3AndOffset), [minusOne] "w"(minusOne), [linearEdge] "w"(linearEdge),
                  [large] "w"(large), [mantissa] "w"(mantissa), [oneBits] "w"(oneBits), [droppedMask] "w"(droppedMask),
                  [guardLow] "w"(guardLow), [guardWidth] "w"(guardWidth), [centreAndPower] "r"(centreAndPower),
                  [exponentPower] "r"(exponentPower), [spill] "r"(spill)
                : "x8", "x9", "x10", "x11", "x12", "x13", "x14", "x15", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7",
                  "v16", "v17", "v18", "v19", "v20", "memory");
            vst1q_f32(out + k, y);
            if (vminvq_u32(trusted) == 0) {
                const uint64_t lanes = (vgetq_lane_u32(trusted, 0) == 0 ? 1u : 0u) |
                                       (vgetq_lane_u32(trusted, 1) == 0 ? 2u : 0u) |
                                       (vgetq_lane_u32(trusted, 2) == 0 ? 4u : 0u) |
                                       (vgetq_lane_u32(trusted, 3) == 0 ? 8u : 0u);
                untrusted |= lanes << (k - first);
            }
        }
        for (; untrusted != 0; untrusted &= untrusted - 1) {
            const int i = first + __builtin_ctzll(untrusted);
            out[i] = srgbToLinear(in[i]);
        }
    }
    for (; k < n; ++k) out[k] = srgbToLinearByTable(t, in[k]);
}

}  // namespace lumivex

#endif
