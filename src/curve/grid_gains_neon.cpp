#include "curve/grid_gains.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "common/float_max.h"
#include "common/lut_grid.h"
#include "curve/grid_gains_body.h"

namespace lumivex {

using namespace grid_gains_detail;

// The sampler four points a step on NEON. Each bin's gain and its rise to the
// next (the same subtraction the plain form makes per point) sit side by
// side, so one 64-bit load fetches both and one de-interleave splits gains
// from rises. Runs of four points below 0.392 are passed over; in the others
// a select keeps the old gains of the points below it.
void sampleGridGainsNeon(const float adaptedGain[256], const GridLumaTables& grid, float gridGain[]) {
    const float* gridLuma = grid.luma;
    // The pairs four bins a step: each gain beside its rise to the next.
    double pairs[256];
    int k = 0;
    for (; k + 5 <= 256; k += 4) {
        const float32x4_t gain = vld1q_f32(adaptedGain + k);
        const float32x4_t rise = vsubq_f32(vld1q_f32(adaptedGain + k + 1), gain);
        vst1q_f64(pairs + k, vreinterpretq_f64_f32(vzip1q_f32(gain, rise)));
        vst1q_f64(pairs + k + 2, vreinterpretq_f64_f32(vzip2q_f32(gain, rise)));
    }
    for (; k < 255; ++k) {
        pairs[k] = std::bit_cast<double>(GainAndRise{adaptedGain[k], adaptedGain[k + 1] - adaptedGain[k]});
    }
    pairs[255] = std::bit_cast<double>(GainAndRise{adaptedGain[255], 0.0f});  // a luma below 1 never gets here

    // Four points a step, in assembly (the compiler's loop spent about five
    // more instructions a step). The bin is min(trunc(y x 255), 255), which
    // is gridLumaBin(y) for every float, and the fraction y x 255 minus the
    // bin, as the plain form has them; its four lanes go to x10-x13 for the
    // loads of the pairs. The index runs from -16 x groups up to 0.
    const float32x4_t mappedLuma = vdupq_n_f32(kMappedLuma);
    const float32x4_t fullBin = vdupq_n_f32(255.0f);
    const uint32x4_t lastBin = vdupq_n_u32(255);
    const int groups = (kLutEntries - 1) / 4;
    const int i = 4 * groups;
    const float* lumaEnd = gridLuma + i;
    float* gainEnd = gridGain + i;
    int64_t offset = -16 * static_cast<int64_t>(groups);
    asm volatile(
        "1:\n\t"
        "ldr    q2, [%[lumaEnd], %[offset]]\n\t"
        "fcmgt  v3.4s, %[mappedLuma].4s, v2.4s\n\t"  // keeps its gain: y < 0.392
        "uminv  s0, v3.4s\n\t"
        "fmov   w9, s0\n\t"
        "cbnz   w9, 2f\n\t"  // all four keep theirs
        "fmul   v2.4s, v2.4s, %[fullBin].4s\n\t"
        "fcvtzu v1.4s, v2.4s\n\t"
        "umin   v1.4s, v1.4s, %[lastBin].4s\n\t"  // the bins
        "fmov   w10, s1\n\t"
        "mov    w11, v1.s[1]\n\t"
        "mov    w12, v1.s[2]\n\t"
        "mov    w13, v1.s[3]\n\t"
        "ucvtf  v1.4s, v1.4s\n\t"
        "fsub   v2.4s, v2.4s, v1.4s\n\t"  // the fractions
        "ldr    d0, [%[pairs], x10, lsl #3]\n\t"
        "ldr    d4, [%[pairs], x11, lsl #3]\n\t"
        "ldr    d5, [%[pairs], x12, lsl #3]\n\t"
        "ldr    d6, [%[pairs], x13, lsl #3]\n\t"
        "ins    v0.d[1], v4.d[0]\n\t"
        "ins    v5.d[1], v6.d[0]\n\t"
        "uzp1   v4.4s, v0.4s, v5.4s\n\t"  // gains
        "uzp2   v6.4s, v0.4s, v5.4s\n\t"  // rises
        "fmla   v4.4s, v6.4s, v2.4s\n\t"  // fma(rise, fraction, gain)
        "ldr    q7, [%[gainEnd], %[offset]]\n\t"
        "bit    v4.16b, v7.16b, v3.16b\n\t"
        "str    q4, [%[gainEnd], %[offset]]\n\t"
        "2:\n\t"
        "adds   %[offset], %[offset], #16\n\t"
        "b.ne   1b\n\t"
        : [offset] "+r"(offset)
        : [lumaEnd] "r"(lumaEnd), [gainEnd] "r"(gainEnd), [pairs] "r"(pairs), [mappedLuma] "w"(mappedLuma),
          [fullBin] "w"(fullBin), [lastBin] "w"(lastBin)
        : "x9", "x10", "x11", "x12", "x13", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "cc", "memory");
    samplePointRange(adaptedGain, gridLuma, gridGain, i, kLutEntries - 1);
}

namespace {

// Bins i..i+3 as floats and their positions, binPosition: i x (1/255) in
// double, rounded to single. Whole numbers below 2^24 are exact in both.
struct FourBins {
    float32x4_t bin;
    float32x4_t position;
};

inline FourBins fourBins(int i) {
    const float32x4_t bin = vaddq_f32(vdupq_n_f32(static_cast<float>(i)), float32x4_t{0.0f, 1.0f, 2.0f, 3.0f});
    const float64x2_t step = vdupq_n_f64(0.00392156862745098);
    const float64x2_t low = vmulq_f64(vcvt_f64_f32(vget_low_f32(bin)), step);
    const float64x2_t high = vmulq_f64(vcvt_high_f64_f32(bin), step);
    return {bin, vcvt_high_f32_f64(vcvt_f32_f64(low), high)};
}

// binCurve[i] for the bins first..end-1: four at a time by vector(bins,
// ramp), the last few by scalar(i).
template <typename Vector, typename Scalar>
inline void fillBins(float binCurve[256], int first, int end, Vector vector, Scalar scalar) {
    int i = first;
    for (; i + 4 <= end; i += 4) vst1q_f32(binCurve + i, vector(fourBins(i), vld1q_f32(kGammaRamp + i)));
    for (; i < end; ++i) binCurve[i] = scalar(i);
}

// How many bins from 0 lie below v, at most 256: the i < 256 with
// float(i) < v.
inline int binsBelow(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 256.0f) return 256;
    return static_cast<int>(std::ceil(v));
}

}  // namespace

// gainStepsBody region by region in four lanes, in the same order (a later
// part overwrites the bins an earlier one wrote); the same operations per bin.
void buildGainStepsNeon(const CurveParams& params, float gainStep[256]) {
    // binCurve[k + 1] is the curve at bin k; binCurve[0] = 0 for the first step.
    float padded[260] = {};
    float* binCurve = padded + 1;
    const int lowEnd = binsBelow(params.lowBin);
    fillBins(
        binCurve, 0, lowEnd, [](FourBins, float32x4_t ramp) { return vmulq_n_f32(ramp, 0.2f); },
        [](int i) { return 0.2f * kGammaRamp[i]; });
    const float hi = binPosition(params.highBin);
    const int lowWhole = wholeBin(params.lowBin);
    if (lowWhole < 256 && params.highBin > static_cast<float>(lowWhole)) {
        const Rise rise = riseOf(params);
        const float32x4_t lo = vdupq_n_f32(rise.lo);
        const float32x4_t inv = vdupq_n_f32(rise.inv);
        const float32x4_t tangent = vdupq_n_f32(rise.tangent);
        const float32x4_t baseLevel = vdupq_n_f32(rise.baseLevel);
        const float32x4_t endLevel = vdupq_n_f32(rise.endLevel);
        const float32x4_t one = vdupq_n_f32(1.0f);
        fillBins(
            binCurve, lowWhole, binsBelow(params.highBin),
            [&](FourBins b, float32x4_t ramp) {
                const float32x4_t t = vmulq_f32(vsubq_f32(b.position, lo), inv);
                const float32x4_t t2 = vmulq_f32(t, t);
                const float32x4_t t3 = vmulq_f32(t, t2);
                const float32x4_t a = vmulq_n_f32(t2, 3.0f);
                const float32x4_t twiceT3 = vaddq_f32(t3, t3);
                const float32x4_t h00 = vaddq_f32(vsubq_f32(one, a), twiceT3);
                const float32x4_t h01 = vsubq_f32(a, twiceT3);
                const float32x4_t h11 = vsubq_f32(t3, t2);
                float32x4_t level = vmulq_f32(baseLevel, h00);
                level = vfmaq_f32(level, h11, tangent);
                level = vfmaq_f32(level, endLevel, h01);
                return vmulq_f32(level, ramp);
            },
            [&](int i) { return riseLevel(rise, binPosition(i)) * kGammaRamp[i]; });
    }
    const float32x4_t hiLanes = vdupq_n_f32(hi);
    const float32x4_t endSlope = vdupq_n_f32(params.endSlope);
    const float32x4_t endLevel = vdupq_n_f32(params.endLevel);
    fillBins(
        binCurve, wholeBin(params.highBin), 256,
        [&](FourBins b, float32x4_t ramp) {
            return vmulq_f32(vfmaq_f32(endLevel, endSlope, vsubq_f32(b.position, hiLanes)), ramp);
        },
        [&](int i) { return straightLevel(params, hi, binPosition(i)) * kGammaRamp[i]; });
    for (int j = 0; j < 256; j += 4) {
        vst1q_f32(gainStep + j, vsubq_f32(vld1q_f32(binCurve + j), vld1q_f32(binCurve + j - 1)));
    }
    gainStep[0] = 0.0f;
}

void buildGridGainsNeon(const CurveParams& params, const float smoothedShare[256], const GridLumaTables& grid,
                        float gridGain[]) {
    float gainStep[256];
    buildGainStepsNeon(params, gainStep);
    // The weights four at a time (stepWeight, with fmaxnm for std::fmax),
    // then the running sum one bin after the other, in order.
    const float32x4_t lowBin = vdupq_n_f32(params.lowBin);
    const float32x4_t crowded = vdupq_n_f32(kCrowdedShare);
    float adaptedGain[256];
    float acc = 0.0f;
    for (int i = 0; i < 256; i += 4) {
        const float32x4_t share = vld1q_f32(smoothedShare + i);
        const uint32x4_t below = vcgtq_f32(lowBin, fourBins(i).bin);
        const uint32x4_t weighed = vbicq_u32(vcgtq_f32(share, crowded), below);
        const float32x4_t reduced = vmaxnmq_f32(vdivq_f32(crowded, share), vdupq_n_f32(0.5f));
        const float32x4_t weight = vbslq_f32(weighed, reduced, vdupq_n_f32(1.0f));
        const float32x4_t step = vld1q_f32(gainStep + i);
        acc = std::fma(vgetq_lane_f32(step, 0), vgetq_lane_f32(weight, 0), acc);
        float32x4_t sums = vdupq_n_f32(acc);
        acc = std::fma(vgetq_lane_f32(step, 1), vgetq_lane_f32(weight, 1), acc);
        sums = vsetq_lane_f32(acc, sums, 1);
        acc = std::fma(vgetq_lane_f32(step, 2), vgetq_lane_f32(weight, 2), acc);
        sums = vsetq_lane_f32(acc, sums, 2);
        acc = std::fma(vgetq_lane_f32(step, 3), vgetq_lane_f32(weight, 3), acc);
        sums = vsetq_lane_f32(acc, sums, 3);
        vst1q_f32(adaptedGain + i, sums);
    }
    sampleGridGainsNeon(adaptedGain, grid, gridGain);
    gridGain[kLutEntries - 1] = adaptedGain[255];
}

}  // namespace lumivex

#endif
