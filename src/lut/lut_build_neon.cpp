#include "lut/lut_build.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include "common/lut_grid.h"
#include "lut/encode_lanes_neon.h"
#include "lut/lut_build_blocks.h"

namespace lumivex {
namespace {

using lut_build_detail::kBlock;

static_assert(sizeof(GridPoint) == 3 * sizeof(float) && sizeof(LutEntry) == 3 * sizeof(uint32_t));

// Pass-through, sixteen grid points (48 codes) a step, as two halves of
// eight: their components de-interleaved by one load per four points, each
// scaled by the point's factor fma(gain, scale, scale), quantised as
// quantiseCodeBranchless (the conversion to unsigned truncates toward zero
// and gives 0 for negatives and NaN, and the integer minimum then limits the
// code to 1023; +inf converts to the largest unsigned), and the codes
// interleaved back by one store per four points. The step is written in
// assembly, which saves the loop a compare per four points. `count` is a
// multiple of sixteen.
#define LUMIVEX_PASS_THROUGH_HALF(g0, g1, f0, f1, a, b, c, d, e, f)   \
    "ldp    q" g0 ", q" g1 ", [%[gain]], #32\n\t"                     \
    "ld3    {" a ".4s-" c ".4s}, [%[grid]], #48\n\t"                  \
    "ld3    {" d ".4s-" f ".4s}, [%[grid]], #48\n\t"                  \
    "mov    " f0 ".16b, %[scale].16b\n\t"                             \
    "mov    " f1 ".16b, %[scale].16b\n\t"                             \
    "fmla   " f0 ".4s, v" g0 ".4s, %[scale].4s\n\t" /* the factors */ \
    "fmla   " f1 ".4s, v" g1 ".4s, %[scale].4s\n\t"                   \
    "fmul   " a ".4s, " a ".4s, " f0 ".4s\n\t"                        \
    "fmul   " b ".4s, " b ".4s, " f0 ".4s\n\t"                        \
    "fmul   " c ".4s, " c ".4s, " f0 ".4s\n\t"                        \
    "fmul   " d ".4s, " d ".4s, " f1 ".4s\n\t"                        \
    "fmul   " e ".4s, " e ".4s, " f1 ".4s\n\t"                        \
    "fmul   " f ".4s, " f ".4s, " f1 ".4s\n\t"                        \
    "fmul   " a ".4s, " a ".4s, %[fullScale].4s\n\t"                  \
    "fmul   " b ".4s, " b ".4s, %[fullScale].4s\n\t"                  \
    "fmul   " c ".4s, " c ".4s, %[fullScale].4s\n\t"                  \
    "fmul   " d ".4s, " d ".4s, %[fullScale].4s\n\t"                  \
    "fmul   " e ".4s, " e ".4s, %[fullScale].4s\n\t"                  \
    "fmul   " f ".4s, " f ".4s, %[fullScale].4s\n\t"                  \
    "fcvtzu " a ".4s, " a ".4s\n\t"                                   \
    "fcvtzu " b ".4s, " b ".4s\n\t"                                   \
    "fcvtzu " c ".4s, " c ".4s\n\t"                                   \
    "fcvtzu " d ".4s, " d ".4s\n\t"                                   \
    "fcvtzu " e ".4s, " e ".4s\n\t"                                   \
    "fcvtzu " f ".4s, " f ".4s\n\t"                                   \
    "umin   " a ".4s, " a ".4s, %[topCode].4s\n\t"                    \
    "umin   " b ".4s, " b ".4s, %[topCode].4s\n\t"                    \
    "umin   " c ".4s, " c ".4s, %[topCode].4s\n\t"                    \
    "umin   " d ".4s, " d ".4s, %[topCode].4s\n\t"                    \
    "umin   " e ".4s, " e ".4s, %[topCode].4s\n\t"                    \
    "umin   " f ".4s, " f ".4s, %[topCode].4s\n\t"                    \
    "st3    {" a ".4s-" c ".4s}, [%[out]], #48\n\t"                   \
    "st3    {" d ".4s-" f ".4s}, [%[out]], #48\n\t"

void encodePassThroughNeon(const float gridGain[], float baseScale, int count, LutEntry targetLut[]) {
    const float32x4_t scale = vdupq_n_f32(baseScale);
    const float32x4_t fullScale = vdupq_n_f32(1023.0f);
    const uint32x4_t topCode = vdupq_n_u32(1023);
    const float* gain = gridGain;
    const float* grid = &kLutGrid[0].r;
    uint32_t* out = &targetLut[0].r;
    int sixteens = count / 16;
    if (sixteens > 0) {  // the loop takes at least one step
        asm volatile(
            "1:\n\t"
            LUMIVEX_PASS_THROUGH_HALF("20", "21", "v22", "v23", "v0", "v1", "v2", "v3", "v4", "v5")
            LUMIVEX_PASS_THROUGH_HALF("24", "25", "v26", "v27", "v16", "v17", "v18", "v28", "v29", "v30")
            "subs   %w[sixteens], %w[sixteens], #1\n\t"
            "b.ne   1b\n\t"
            : [gain] "+r"(gain), [grid] "+r"(grid), [out] "+r"(out), [sixteens] "+r"(sixteens)
            : [scale] "w"(scale), [fullScale] "w"(fullScale), [topCode] "w"(topCode)
            : "v0", "v1", "v2", "v3", "v4", "v5", "v16", "v17", "v18", "v20", "v21", "v22", "v23", "v24", "v25", "v26",
              "v27", "v28", "v29", "v30", "cc", "memory");
    }
}

#undef LUMIVEX_PASS_THROUGH_HALF

// The nine coefficients of a matrix in three registers: {m00 m01 m02 m10},
// {m11 m12 m20 m21}, {m22 ...}.
struct MatrixLanes {
    float32x4_t a;
    float32x4_t b;
    float32x4_t c;
};

inline MatrixLanes matrixLanes(const GamutMatrix& matrix) {
    static_assert(sizeof matrix.m == 9 * sizeof(float));
    return {vld1q_f32(&matrix.m[0][0]), vld1q_f32(&matrix.m[1][1]), vld1q_dup_f32(&matrix.m[2][2])};
}

// The rows of the matrix in four lanes: the first product rounded, then two
// fused multiply-adds, as applyMatrixRow.
inline float32x4_t matrixRow0(const float32x4x3_t& l, const MatrixLanes& m) {
    return vfmaq_laneq_f32(vfmaq_laneq_f32(vmulq_laneq_f32(l.val[0], m.a, 0), l.val[1], m.a, 1), l.val[2], m.a, 2);
}
inline float32x4_t matrixRow1(const float32x4x3_t& l, const MatrixLanes& m) {
    return vfmaq_laneq_f32(vfmaq_laneq_f32(vmulq_laneq_f32(l.val[0], m.a, 3), l.val[1], m.b, 0), l.val[2], m.b, 1);
}
inline float32x4_t matrixRow2(const float32x4x3_t& l, const MatrixLanes& m) {
    return vfmaq_laneq_f32(vfmaq_laneq_f32(vmulq_laneq_f32(l.val[0], m.b, 2), l.val[1], m.b, 3), l.val[2], m.c, 0);
}

// Under a matrix: a block's 48 values decoded in one call, then the matrix and
// the encode by the table in four lanes (lut/encode_lanes_neon.h), four grid
// points a step.
template <uint32x4_t (*encode4)(const encode_lanes::EncodeLanes&, float32x4_t)>
void encodeMatrixBlockNeon(const float gridGain[], float baseScale, const GamutMatrix& matrix, const LutTables& tables,
                           const encode_lanes::EncodeLanes& e, DecodeBlockFn* decodeBlock, int first,
                           LutEntry targetLut[]) {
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
    uint32_t* out = &targetLut[first].r;
    const MatrixLanes m = matrixLanes(matrix);
    for (int j = 0; j < kBlock; j += 4) {
        const float32x4x3_t l = vld3q_f32(linear + 3 * j);
        uint32x4x3_t code;
        code.val[0] = encode4(e, matrixRow0(l, m));
        code.val[1] = encode4(e, matrixRow1(l, m));
        code.val[2] = encode4(e, matrixRow2(l, m));
        vst3q_u32(out + 3 * j, code);
    }
}

}  // namespace

// 32 products a step, the loop in assembly (the compiler's own loop spent
// four more instructions a step on addresses), then 16, then one at a time.
void applyFlatGainNeon(const float gridLinearLuma[], float boostGain, float gridGain[]) {
    const float* in = gridLinearLuma;
    float* out = gridGain;
    int steps = kLutEntries / 32;
    static_assert(kLutEntries / 32 > 0);
    asm volatile(
        "1:\n\t"
        "ld1    {v0.4s-v3.4s}, [%[in]], #64\n\t"
        "ld1    {v4.4s-v7.4s}, [%[in]], #64\n\t"
        "fmul   v0.4s, v0.4s, %[boost].s[0]\n\t"
        "fmul   v1.4s, v1.4s, %[boost].s[0]\n\t"
        "fmul   v2.4s, v2.4s, %[boost].s[0]\n\t"
        "fmul   v3.4s, v3.4s, %[boost].s[0]\n\t"
        "fmul   v4.4s, v4.4s, %[boost].s[0]\n\t"
        "fmul   v5.4s, v5.4s, %[boost].s[0]\n\t"
        "fmul   v6.4s, v6.4s, %[boost].s[0]\n\t"
        "fmul   v7.4s, v7.4s, %[boost].s[0]\n\t"
        "st1    {v0.4s-v3.4s}, [%[out]], #64\n\t"
        "st1    {v4.4s-v7.4s}, [%[out]], #64\n\t"
        "subs   %w[steps], %w[steps], #1\n\t"
        "b.ne   1b\n\t"
        : [in] "+r"(in), [out] "+r"(out), [steps] "+r"(steps)
        : [boost] "w"(vdupq_n_f32(boostGain))
        : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "cc", "memory");
    int i = kLutEntries - kLutEntries % 32;
    for (; i + 16 <= kLutEntries; i += 16) {
        float32x4x4_t v = vld1q_f32_x4(gridLinearLuma + i);
        v.val[0] = vmulq_n_f32(v.val[0], boostGain);
        v.val[1] = vmulq_n_f32(v.val[1], boostGain);
        v.val[2] = vmulq_n_f32(v.val[2], boostGain);
        v.val[3] = vmulq_n_f32(v.val[3], boostGain);
        vst1q_f32_x4(gridGain + i, v);
    }
    for (; i < kLutEntries; ++i) gridGain[i] = gridLinearLuma[i] * boostGain;
}

void encodeTargetsNeon(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
                       DecodeBlockFn* decodeBlock, LutEntry targetLut[]) {
    int i = 0;
    if (matrix == nullptr) {
        i = kLutEntries - kLutEntries % 16;
        encodePassThroughNeon(gridGain, baseScale, i, targetLut);
    } else {
        const encode_lanes::EncodeLanes e = encode_lanes::encodeLanes(tables->encode);
        if (e.twoStepsAtMost) {
            for (; i + kBlock <= kLutEntries; i += kBlock) {
                encodeMatrixBlockNeon<encode_lanes::encodeTwoSteps4>(gridGain, baseScale, *matrix, *tables, e,
                                                                     decodeBlock, i, targetLut);
            }
        } else {
            for (; i + kBlock <= kLutEntries; i += kBlock) {
                encodeMatrixBlockNeon<encode_lanes::encodeSearching4>(gridGain, baseScale, *matrix, *tables, e,
                                                                      decodeBlock, i, targetLut);
            }
        }
    }
    lut_build_detail::encodePointsByTable(gridGain, baseScale, matrix, *tables, i, kLutEntries, targetLut);
}

}  // namespace lumivex

#endif
