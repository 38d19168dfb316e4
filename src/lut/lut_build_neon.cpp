#include "lut/lut_build.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include "common/lut_grid.h"
#include "lut/lut_build_blocks.h"

namespace lumivex {
namespace {

using lut_build_detail::kBlock;

static_assert(sizeof(GridPoint) == 3 * sizeof(float) && sizeof(LutEntry) == 3 * sizeof(uint32_t));

// Pass-through, eight grid points (24 codes) a step: their components
// de-interleaved by one load per four points, each scaled by the point's
// factor fma(gain, scale, scale), quantised as quantiseCodeBranchless (the
// conversion to unsigned truncates toward zero and gives 0 for negatives and
// NaN, and the integer minimum then limits the code to 1023; +inf converts to
// the largest unsigned), and the codes interleaved back by one store per four
// points. The step is written in assembly, which saves the loop a compare per
// four points. `count` is a multiple of eight.
void encodePassThroughNeon(const float gridGain[], float baseScale, int count, LutEntry targetLut[]) {
    const float32x4_t scale = vdupq_n_f32(baseScale);
    const float32x4_t fullScale = vdupq_n_f32(1023.0f);
    const uint32x4_t topCode = vdupq_n_u32(1023);
    const float* gain = gridGain;
    const float* grid = &kLutGrid[0].r;
    uint32_t* out = &targetLut[0].r;
    int eights = count / 8;
    if (eights > 0) {  // the loop takes at least one step
        asm volatile(
            "1:\n\t"
            "ldp    q20, q21, [%[gain]], #32\n\t"
            "ld3    {v0.4s-v2.4s}, [%[grid]], #48\n\t"
            "ld3    {v3.4s-v5.4s}, [%[grid]], #48\n\t"
            "mov    v22.16b, %[scale].16b\n\t"
            "mov    v23.16b, %[scale].16b\n\t"
            "fmla   v22.4s, v20.4s, %[scale].4s\n\t"  // the factors
            "fmla   v23.4s, v21.4s, %[scale].4s\n\t"
            "fmul   v0.4s, v0.4s, v22.4s\n\t"
            "fmul   v1.4s, v1.4s, v22.4s\n\t"
            "fmul   v2.4s, v2.4s, v22.4s\n\t"
            "fmul   v3.4s, v3.4s, v23.4s\n\t"
            "fmul   v4.4s, v4.4s, v23.4s\n\t"
            "fmul   v5.4s, v5.4s, v23.4s\n\t"
            "fmul   v0.4s, v0.4s, %[fullScale].4s\n\t"
            "fmul   v1.4s, v1.4s, %[fullScale].4s\n\t"
            "fmul   v2.4s, v2.4s, %[fullScale].4s\n\t"
            "fmul   v3.4s, v3.4s, %[fullScale].4s\n\t"
            "fmul   v4.4s, v4.4s, %[fullScale].4s\n\t"
            "fmul   v5.4s, v5.4s, %[fullScale].4s\n\t"
            "fcvtzu v0.4s, v0.4s\n\t"
            "fcvtzu v1.4s, v1.4s\n\t"
            "fcvtzu v2.4s, v2.4s\n\t"
            "fcvtzu v3.4s, v3.4s\n\t"
            "fcvtzu v4.4s, v4.4s\n\t"
            "fcvtzu v5.4s, v5.4s\n\t"
            "umin   v0.4s, v0.4s, %[topCode].4s\n\t"
            "umin   v1.4s, v1.4s, %[topCode].4s\n\t"
            "umin   v2.4s, v2.4s, %[topCode].4s\n\t"
            "umin   v3.4s, v3.4s, %[topCode].4s\n\t"
            "umin   v4.4s, v4.4s, %[topCode].4s\n\t"
            "umin   v5.4s, v5.4s, %[topCode].4s\n\t"
            "st3    {v0.4s-v2.4s}, [%[out]], #48\n\t"
            "st3    {v3.4s-v5.4s}, [%[out]], #48\n\t"
            "subs   %w[eights], %w[eights], #1\n\t"
            "b.ne   1b\n\t"
            : [gain] "+r"(gain), [grid] "+r"(grid), [out] "+r"(out), [eights] "+r"(eights)
            : [scale] "w"(scale), [fullScale] "w"(fullScale), [topCode] "w"(topCode)
            : "v0", "v1", "v2", "v3", "v4", "v5", "v20", "v21", "v22", "v23", "cc", "memory");
    }
}

// The encode table's fields, read once and held in registers.
struct EncodeLanes {
    int32x4_t minusShift;      // a right shift by bucketShift, as vshlq takes it
    uint32x4_t firstBucket;
    uint32x4_t oneBits;        // kEncodeOneBits
    uint32x4_t infinityBits;   // +inf
    uint32x4_t topCode;        // 1023
    const uint16_t* bucketCode;
    const uint32_t* nextThreshold;  // threshold + 1: [c] is where code c + 1 begins
};

// encodeLinear in four lanes. Lanes from 1.0 up (with +inf 1023; NaNs and
// negatives 0) and lanes below the first bucket (0) are set at the end; they
// search from bucket 0 with a pattern of 0, which no threshold past code 0
// is at or below, so they never step. The others step up from their
// bucket's code while their pattern reaches the next threshold, all four
// together until none steps: each lane takes the scalar loop's steps.
inline uint32x4_t encode4(const EncodeLanes& e, float32x4_t v) {
    const uint32x4_t bits = vreinterpretq_u32_f32(v);
    const uint32x4_t fromOne = vcgeq_u32(bits, e.oneBits);
    const uint32x4_t bucket = vshlq_u32(bits, e.minusShift);
    const uint32x4_t direct = vorrq_u32(fromOne, vcltq_u32(bucket, e.firstBucket));
    const uint32x4_t index = vbicq_u32(vsubq_u32(bucket, e.firstBucket), direct);
    const uint32x4_t search = vbicq_u32(bits, direct);
    uint32x4_t code = {e.bucketCode[vgetq_lane_u32(index, 0)], e.bucketCode[vgetq_lane_u32(index, 1)],
                       e.bucketCode[vgetq_lane_u32(index, 2)], e.bucketCode[vgetq_lane_u32(index, 3)]};
    for (;;) {
        const uint32x4_t next = {e.nextThreshold[vgetq_lane_u32(code, 0)], e.nextThreshold[vgetq_lane_u32(code, 1)],
                                 e.nextThreshold[vgetq_lane_u32(code, 2)], e.nextThreshold[vgetq_lane_u32(code, 3)]};
        const uint32x4_t step = vcgeq_u32(search, next);  // all ones: one code up
        if (vmaxvq_u32(step) == 0) break;
        code = vsubq_u32(code, step);
    }
    const uint32x4_t directCode = vandq_u32(vandq_u32(fromOne, vcleq_u32(bits, e.infinityBits)), e.topCode);
    return vbslq_u32(direct, directCode, code);
}

// One row of the matrix in four lanes: the first product rounded, then two
// fused multiply-adds, as applyMatrixRow.
inline float32x4_t matrixRow(const float32x4x3_t& l, const float* m) {
    return vfmaq_n_f32(vfmaq_n_f32(vmulq_n_f32(l.val[0], m[0]), l.val[1], m[1]), l.val[2], m[2]);
}

// Under a matrix: a block's 48 values decoded in one call, then the matrix and
// the encode by the table in four lanes, four grid points a step.
void encodeMatrixBlockNeon(const float gridGain[], float baseScale, const GamutMatrix& matrix, const LutTables& tables,
                           DecodeBlockFn* decodeBlock, int first, LutEntry targetLut[]) {
    const float32x4_t scale = vdupq_n_f32(baseScale);
    const float* grid = &kLutGrid[first].r;
    float value[3 * kBlock];
    for (int j = 0; j < kBlock; j += 4) {
        const float32x4_t factor = vfmaq_f32(scale, vld1q_f32(gridGain + first + j), scale);
        float32x4x3_t p = vld3q_f32(grid + 3 * j);
        p.val[0] = vmulq_f32(p.val[0], factor);
        p.val[1] = vmulq_f32(p.val[1], factor);
        p.val[2] = vmulq_f32(p.val[2], factor);
        vst3q_f32(value + 3 * j, p);
    }
    float linear[3 * kBlock];
    decodeBlock(tables.decode, value, linear, 3 * kBlock);
    const EncodeTable& t = tables.encode;
    const EncodeLanes e = {vdupq_n_s32(-static_cast<int32_t>(t.bucketShift)), vdupq_n_u32(t.firstBucket),
                           vdupq_n_u32(kEncodeOneBits), vdupq_n_u32(0x7F800000u), vdupq_n_u32(1023u),
                           t.bucketCode, t.threshold + 1};
    uint32_t* out = &targetLut[first].r;
    for (int j = 0; j < kBlock; j += 4) {
        const float32x4x3_t l = vld3q_f32(linear + 3 * j);
        uint32x4x3_t code;
        code.val[0] = encode4(e, matrixRow(l, matrix.m[0]));
        code.val[1] = encode4(e, matrixRow(l, matrix.m[1]));
        code.val[2] = encode4(e, matrixRow(l, matrix.m[2]));
        vst3q_u32(out + 3 * j, code);
    }
}

}  // namespace

void encodeTargetsNeon(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
                       DecodeBlockFn* decodeBlock, LutEntry targetLut[]) {
    int i = 0;
    if (matrix == nullptr) {
        i = kLutEntries - kLutEntries % 8;
        encodePassThroughNeon(gridGain, baseScale, i, targetLut);
    } else {
        for (; i + kBlock <= kLutEntries; i += kBlock) {
            encodeMatrixBlockNeon(gridGain, baseScale, *matrix, *tables, decodeBlock, i, targetLut);
        }
    }
    lut_build_detail::encodePointsByTable(gridGain, baseScale, matrix, *tables, i, kLutEntries, targetLut);
}

}  // namespace lumivex

#endif
