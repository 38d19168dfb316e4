#include "curve/grid_gains.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include <bit>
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
    double pairs[256];
    gainAndRisePairs(adaptedGain, pairs);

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

void buildGridGainsNeon(const CurveParams& params, const float smoothedShare[256], const GridLumaTables& grid,
                        float gridGain[]) {
    gridGainsBody<LibmMax>(params, smoothedShare, gridGain, [&grid](const float adaptedGain[256], float gains[]) {
        sampleGridGainsNeon(adaptedGain, grid, gains);
    });
}

}  // namespace lumivex

#endif
