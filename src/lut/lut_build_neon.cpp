#include "lut/lut_build.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "common/lut_grid.h"
#include "lut/lut_build_blocks.h"

namespace lumivex {
namespace {

using lut_build_detail::kBlock;

static_assert(sizeof(GridPoint) == 3 * sizeof(float) && sizeof(LutEntry) == 3 * sizeof(uint32_t));

// quantiseCodeBranchless in four lanes: the conversion to unsigned truncates
// toward zero and gives 0 for negatives and NaN, and the integer minimum then
// limits the code to 1023 (+inf converts to the largest unsigned).
inline uint32x4_t quantise4(float32x4_t v) {
    return vminq_u32(vcvtq_u32_f32(vmulq_n_f32(v, 1023.0f)), vdupq_n_u32(1023));
}

// Pass-through, four grid points (12 codes) a step: their components
// de-interleaved by one load, each scaled by the point's factor, and the
// codes interleaved back by one store.
void encodePassThroughNeon(const float gridGain[], float baseScale, int count, LutEntry targetLut[]) {
    const float32x4_t scale = vdupq_n_f32(baseScale);
    const float* grid = &kLutGrid[0].r;
    uint32_t* out = &targetLut[0].r;
    for (int i = 0; i + 4 <= count; i += 4) {
        const float32x4_t factor = vfmaq_f32(scale, vld1q_f32(gridGain + i), scale);  // fma(gain, scale, scale)
        float32x4x3_t p = vld3q_f32(grid + 3 * i);
        uint32x4x3_t code;
        code.val[0] = quantise4(vmulq_f32(p.val[0], factor));
        code.val[1] = quantise4(vmulq_f32(p.val[1], factor));
        code.val[2] = quantise4(vmulq_f32(p.val[2], factor));
        vst3q_u32(out + 3 * i, code);
    }
}

// Under a matrix: a block's 48 values decoded in one call, then the matrix in
// four lanes (the first product rounded, then two fused multiply-adds, as
// applyMatrixRow) and the encode of each code by the table.
void encodeMatrixBlockNeon(const float gridGain[], float baseScale, const GamutMatrix& matrix, const LutTables& tables,
                           DecodeBlockFn* decodeBlock, int first, LutEntry targetLut[]) {
    const float32x4_t scale = vdupq_n_f32(baseScale);
    const float* grid = &kLutGrid[first].r;
    float value[3 * kBlock];
    for (int j = 0; j < kBlock; j += 4) {
        const float32x4_t factor = vfmaq_f32(scale, vld1q_f32(gridGain + first + j), scale);
        float32x4x3_t p = vld3q_f32(grid + 3 * j);
        for (auto& c : p.val) c = vmulq_f32(c, factor);
        vst3q_f32(value + 3 * j, p);
    }
    float linear[3 * kBlock];
    decodeBlock(tables.decode, value, linear, 3 * kBlock);
    float converted[3 * kBlock];
    for (int j = 0; j < kBlock; j += 4) {
        const float32x4x3_t l = vld3q_f32(linear + 3 * j);
        float32x4x3_t row;
        for (int r = 0; r < 3; ++r) {
            const float* m = matrix.m[r];
            float32x4_t acc = vmulq_n_f32(l.val[0], m[0]);
            acc = vfmaq_n_f32(acc, l.val[1], m[1]);
            acc = vfmaq_n_f32(acc, l.val[2], m[2]);
            row.val[r] = acc;
        }
        vst3q_f32(converted + 3 * j, row);
    }
    // encodeLinear with the table's fields read once: the stores of codes
    // could otherwise alias them.
    const EncodeTable& e = tables.encode;
    const uint32_t shift = e.bucketShift;
    const uint32_t firstBucket = e.firstBucket;
    const uint16_t* bucketCode = e.bucketCode;
    const uint32_t* threshold = e.threshold;
    uint32_t code[3 * kBlock];
    for (int k = 0; k < 3 * kBlock; ++k) {
        const uint32_t bits = std::bit_cast<uint32_t>(converted[k]);
        uint32_t c;
        if (bits >= kEncodeOneBits) {
            c = bits <= 0x7F800000u ? 1023u : 0u;
        } else if ((bits >> shift) < firstBucket) {
            c = 0;
        } else {
            c = bucketCode[(bits >> shift) - firstBucket];
            while (bits >= threshold[c + 1]) ++c;
        }
        code[k] = c;
    }
    std::memcpy(&targetLut[first], code, sizeof code);
}

}  // namespace

void encodeTargetsNeon(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
                       DecodeBlockFn* decodeBlock, LutEntry targetLut[]) {
    int i = 0;
    if (matrix == nullptr) {
        i = kLutEntries - kLutEntries % 4;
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
