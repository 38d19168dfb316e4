#include "curve/split_search.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include <cmath>

#include "common/histogram_sums.h"

namespace lumivex {

// bestSplitBinBody with its two running values (the class mass m and the
// floored weight p) taken one bin after the other in scalar registers, and
// everything that only reads them, the scores and their maximum, four bins
// at a time. With a positive total every weight w is +0 or above, so the sum
// muT, taken from 0 in the same order as m, is m at 254 plus w[255]; other
// totals (0, or a count above 2^31 that makes the total negative) take the
// plain loop.
int bestSplitBinNeon(const LumaHistogram& h, int low) {
    const float total = signedTotalAsFloat(rangeTotal(h, low, 255));
    if (!(total > 0.0f) || low < 0 || low > 253) return bestSplitBinPlain(h, low);
    const float r = 1.0f / total;

    // Counts as floats (in weight, which the running values overwrite in
    // place) and the weights w, four bins at a time from the first multiple
    // of four at or below low; the bins below low are never read. Four slots
    // past 254 keep the last vector of scores inside the arrays.
    alignas(16) float w[256];
    alignas(16) float mass[260];
    alignas(16) float weight[260];
    const int first = low & ~3;
    float32x4_t bin = vaddq_f32(vdupq_n_f32(static_cast<float>(first)), float32x4_t{0.0f, 1.0f, 2.0f, 3.0f});
    for (int i = first; i < 256; i += 4) {
        const float32x4_t c = vcvtq_f32_u32(vld1q_u32(h.bins + i));
        vst1q_f32(weight + i, c);
        vst1q_f32(w + i, vmulq_n_f32(vmulq_f32(c, bin), r));
        bin = vaddq_f32(bin, vdupq_n_f32(4.0f));
    }

    // The running values, bin by bin: m[j], and the weight before its floor.
    float m = w[low];
    float p = weight[low] / total;
    for (int j = low + 1; j <= 254; ++j) {
        m = m + w[j];
        p = std::fma(weight[j], r, p);
        mass[j] = m;
        weight[j] = p;
        p = std::fmax(p, 1e-7f);
    }
    for (int j = 255; j < 259; ++j) mass[j] = weight[j] = 0.0f;
    const float32x4_t muT = vdupq_n_f32(m + w[255]);

    // The scores (into mass, once read), and their largest (fmaxnm passes
    // NaNs over, as std::fmax).
    float* score = mass;
    const float32x4_t one = vdupq_n_f32(1.0f);
    const float32x4_t floor = vdupq_n_f32(1e-7f);
    float32x4_t best = vdupq_n_f32(0.0f);
    const int end = 255;
    int j = low + 1;
    for (; j < end; j += 4) {
        const float32x4_t pf = vld1q_f32(weight + j);
        const float32x4_t mj = vld1q_f32(mass + j);
        const float32x4_t q = vmaxnmq_f32(vsubq_f32(one, pf), floor);
        const float32x4_t pj = vmaxnmq_f32(pf, floor);
        const float32x4_t d = vsubq_f32(vdivq_f32(vsubq_f32(muT, mj), q), vdivq_f32(mj, pj));
        float32x4_t s = vmulq_f32(vmulq_f32(d, d), vmulq_f32(q, pj));
        if (j + 4 > end) {
            // Lanes past bin 254 score 0, which no best above 0 equals.
            const uint32x4_t lane = {0, 1, 2, 3};
            s = vbslq_f32(vcltq_u32(lane, vdupq_n_u32(static_cast<uint32_t>(end - j))), s, vdupq_n_f32(0.0f));
        }
        vst1q_f32(score + j, s);
        best = vmaxnmq_f32(best, s);
    }
    // The loop takes the first bin of the highest score above 0.
    const float top = vmaxnmvq_f32(best);
    if (!(top > 0.0f)) return low + 1;
    for (j = low + 1; j < end; ++j) {
        if (score[j] == top) return j;
    }
    return low + 1;  // not reached: top is one of the scores
}

}  // namespace lumivex

#endif
