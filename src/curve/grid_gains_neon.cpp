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

// The sampler four points a step on NEON, their bins read from the table
// initialisation made (the fraction is then p minus the bin, as the plain
// form has it). Each bin's gain and its rise to the next (the same
// subtraction the plain form makes per point) sit side by side, so one 64-bit
// load fetches both and one de-interleave splits gains from rises. Runs of
// four points below 0.392 are passed over; in the others a select keeps the
// old gains of the points below it.
void sampleGridGainsNeon(const float adaptedGain[256], const GridLumaTables& grid, float gridGain[]) {
    const float* gridLuma = grid.luma;
    const uint8_t* gridBin = grid.lumaBin;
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

    const float32x4_t mappedLuma = vdupq_n_f32(kMappedLuma);
    int i = 0;
    for (; i + 4 <= kLutEntries - 1; i += 4) {
        const float32x4_t y = vld1q_f32(gridLuma + i);
        const uint32x4_t keep = vcltq_f32(y, mappedLuma);
        if (vminvq_u32(keep) != 0) continue;  // all four keep their gains
        const uint8_t* b = gridBin + i;
        const float64x2_t p01 = vld1q_lane_f64(pairs + b[1], vld1q_dup_f64(pairs + b[0]), 1);
        const float64x2_t p23 = vld1q_lane_f64(pairs + b[3], vld1q_dup_f64(pairs + b[2]), 1);
        const float32x4_t low = vuzp1q_f32(vreinterpretq_f32_f64(p01), vreinterpretq_f32_f64(p23));
        const float32x4_t rise = vuzp2q_f32(vreinterpretq_f32_f64(p01), vreinterpretq_f32_f64(p23));
        uint32_t packed;
        std::memcpy(&packed, b, sizeof packed);
        const uint16x4_t bins16 = vget_low_u16(vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(packed))));
        const float32x4_t bins = vcvtq_f32_u32(vmovl_u16(bins16));
        const float32x4_t fraction = vsubq_f32(vmulq_n_f32(y, 255.0f), bins);
        const float32x4_t sampled = vfmaq_f32(low, rise, fraction);  // fma(rise, fraction, low)
        float* out = gridGain + i;
        vst1q_f32(out, vbslq_f32(keep, vld1q_f32(out), sampled));
    }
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
