#include "lut/lut_build.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/fast_variant.h"
#include "common/lut_grid.h"
#include "lut/colour_encoding.h"
#include "lut/encode_table_avx2.h"
#include "lut/smoothing.h"
#include "lut/srgb_decode_block.h"

namespace lumivex {
namespace {

// Pass-through: the codes of a block of grid points in plain loops over
// arrays of their components, which the compiler turns into vector code.
constexpr int kBlock = 16;

[[gnu::always_inline]] inline void encodePassThroughBlock(const float gridGain[], float baseScale, int first,
                                                          LutEntry targetLut[]) {
    float component[3 * kBlock];
    std::memcpy(component, &kLutGrid[first], sizeof component);
    float factor[3 * kBlock];
    for (int j = 0; j < kBlock; ++j) {
        const float f = std::fma(gridGain[first + j], baseScale, baseScale);
        factor[3 * j] = f;
        factor[3 * j + 1] = f;
        factor[3 * j + 2] = f;
    }
    uint32_t code[3 * kBlock];
    for (int k = 0; k < 3 * kBlock; ++k) code[k] = quantiseCodeFast(component[k] * factor[k]);
    std::memcpy(&targetLut[first], code, sizeof code);
}

#if LUMIVEX_HAS_FAST_VARIANT
// Pass-through with AVX2, eight grid points (24 codes) a step: the eight
// factors are spread over the three vectors of their components by
// permutes, and the codes go straight into the table.
LUMIVEX_TARGET_FAST void encodePassThroughAvx2(const float gridGain[], float baseScale, int count,
                                               LutEntry targetLut[]) {
    static_assert(sizeof(GridPoint) == 3 * sizeof(float) && sizeof(LutEntry) == 3 * sizeof(uint32_t));
    const __m256 scale = _mm256_set1_ps(baseScale);
    const __m256i spread0 = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2);
    const __m256i spread1 = _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i spread2 = _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7);
    const __m256 top = _mm256_set1_ps(1023.0f);
    const __m256 zero = _mm256_setzero_ps();
    const auto* grid = reinterpret_cast<const unsigned char*>(kLutGrid.data());
    auto* out = reinterpret_cast<unsigned char*>(targetLut);
    for (int i = 0; i + 8 <= count; i += 8) {
        const __m256 factor = _mm256_fmadd_ps(_mm256_loadu_ps(gridGain + i), scale, scale);
        const __m256 f[3] = {_mm256_permutevar8x32_ps(factor, spread0), _mm256_permutevar8x32_ps(factor, spread1),
                             _mm256_permutevar8x32_ps(factor, spread2)};
        for (int part = 0; part < 3; ++part) {
            const size_t offset = (static_cast<size_t>(i) * 3 + 8 * part) * sizeof(float);
            const __m256 value = _mm256_mul_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(grid + offset)), f[part]);
            const __m256 q = _mm256_mul_ps(value, top);
            // quantiseCodeFast lane by lane: max with 0 takes NaN to 0 (second operand), then min with 1023.
            const __m256 clamped = _mm256_min_ps(_mm256_max_ps(q, zero), top);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + offset), _mm256_cvttps_epi32(clamped));
        }
    }
}
#endif

// Under a gamut matrix: the block's 48 decodes in one loop of independent
// steps, then the matrix and the encode of each point.
template <typename DecodeBlock>
[[gnu::always_inline]] inline void encodeMatrixBlock(const float gridGain[], float baseScale, const GamutMatrix& matrix,
                                                     const LutTables& tables, int first, LutEntry targetLut[],
                                                     DecodeBlock decodeBlock) {
    float component[3 * kBlock];
    std::memcpy(component, &kLutGrid[first], sizeof component);
    float value[3 * kBlock];
    for (int j = 0; j < kBlock; ++j) {
        const float f = std::fma(gridGain[first + j], baseScale, baseScale);
        for (int c = 0; c < 3; ++c) value[3 * j + c] = component[3 * j + c] * f;
    }
    float linear[3 * kBlock];
    decodeBlock(tables.decode, value, linear, 3 * kBlock);
    uint32_t code[3 * kBlock];
    for (int j = 0; j < kBlock; ++j) {
        for (int row = 0; row < 3; ++row) {
            code[3 * j + row] = encodeLinear(tables.encode, applyMatrixRow(matrix, row, &linear[3 * j]));
        }
    }
    std::memcpy(&targetLut[first], code, sizeof code);
}

// The target table through the tables. Inlined into one plain and, on
// x86-64, one fused-multiply-add build of the loop: std::fma is one
// instruction there instead of a call into libm, with the same result.
template <typename DecodeBlock>
[[gnu::always_inline]] inline void encodeTargets(const float gridGain[], float baseScale, const GamutMatrix* matrix,
                                                 const LutTables& tables, LutEntry targetLut[], DecodeBlock decodeBlock) {
    int i = 0;
    if (matrix == nullptr) {
        for (; i + kBlock <= kLutEntries; i += kBlock) encodePassThroughBlock(gridGain, baseScale, i, targetLut);
    } else {
        for (; i + kBlock <= kLutEntries; i += kBlock) {
            encodeMatrixBlock(gridGain, baseScale, *matrix, tables, i, targetLut, decodeBlock);
        }
    }
    for (; i < kLutEntries; ++i) {
        const float factor = std::fma(gridGain[i], baseScale, baseScale);
        const GridPoint& p = kLutGrid[i];
        encodeLutEntryFast(p.r * factor, p.g * factor, p.b * factor, matrix, tables, targetLut[i]);
    }
}

void encodeTargetsBaseline(const float gridGain[], float baseScale, const GamutMatrix* matrix,
                           const LutTables& tables, LutEntry targetLut[]) {
    encodeTargets(gridGain, baseScale, matrix, tables, targetLut, srgbToLinearBlock);
}

#if LUMIVEX_HAS_FAST_VARIANT
// The r, g and b planes of eight grid points from their 24 interleaved
// values: two blends gather each plane's lanes, a permute orders them.
LUMIVEX_TARGET_FAST __attribute__((always_inline)) inline void splitPlanes(const float* p, __m256 plane[3]) {
    const __m256 a = _mm256_loadu_ps(p);
    const __m256 b = _mm256_loadu_ps(p + 8);
    const __m256 c = _mm256_loadu_ps(p + 16);
    plane[0] = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(a, b, 0x92), c, 0x24),
                                        _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    plane[1] = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(a, b, 0x24), c, 0x49),
                                        _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
    plane[2] = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(a, b, 0x49), c, 0x92),
                                        _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}

// The inverse: eight points' codes from three planes into 24 interleaved entries.
LUMIVEX_TARGET_FAST __attribute__((always_inline)) inline void joinPlanes(const __m256i plane[3], uint32_t* out) {
    const __m256i r = _mm256_permutevar8x32_epi32(plane[0], _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    const __m256i g = _mm256_permutevar8x32_epi32(plane[1], _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
    const __m256i b = _mm256_permutevar8x32_epi32(plane[2], _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    auto* o = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(o, _mm256_blend_epi32(_mm256_blend_epi32(r, g, 0x92), b, 0x24));
    _mm256_storeu_si256(o + 1, _mm256_blend_epi32(_mm256_blend_epi32(r, g, 0x24), b, 0x49));
    _mm256_storeu_si256(o + 2, _mm256_blend_epi32(_mm256_blend_epi32(r, g, 0x49), b, 0x92));
}

// Under a gamut matrix with vectors: per block the components as three
// planes times the factor, the block's 48 decodes in one call, then the
// matrix rows (applyMatrixRow's product and two fused multiply-adds) and
// encodeLinear8 on eight points at a time. The last point takes the scalar form.
template <typename DecodeBlock>
LUMIVEX_TARGET_FAST __attribute__((always_inline)) inline void encodeMatrixTargetsAvx2(
    const float gridGain[], float baseScale, const GamutMatrix& matrix, const LutTables& tables,
    LutEntry targetLut[], DecodeBlock decodeBlock) {
    static_assert(sizeof(GridPoint) == 3 * sizeof(float) && sizeof(LutEntry) == 3 * sizeof(uint32_t));
    const __m256 scale = _mm256_set1_ps(baseScale);
    __m256 coefficient[3][3];
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) coefficient[row][col] = _mm256_set1_ps(matrix.m[row][col]);
    }
    const auto* grid = reinterpret_cast<const float*>(kLutGrid.data());
    auto* out = reinterpret_cast<uint32_t*>(targetLut);
    int i = 0;
    for (; i + kBlock <= kLutEntries; i += kBlock) {
        alignas(32) float value[3][kBlock];
        for (int h = 0; h < kBlock; h += 8) {
            const __m256 factor = _mm256_fmadd_ps(_mm256_loadu_ps(gridGain + i + h), scale, scale);
            __m256 component[3];
            splitPlanes(grid + 3 * (i + h), component);
            for (int c = 0; c < 3; ++c) _mm256_store_ps(&value[c][h], _mm256_mul_ps(component[c], factor));
        }
        alignas(32) float linear[3][kBlock];
        decodeBlock(tables.decode, &value[0][0], &linear[0][0], 3 * kBlock);
        for (int h = 0; h < kBlock; h += 8) {
            const __m256 l[3] = {_mm256_load_ps(&linear[0][h]), _mm256_load_ps(&linear[1][h]),
                                 _mm256_load_ps(&linear[2][h])};
            __m256i code[3];
            for (int row = 0; row < 3; ++row) {
                __m256 acc = _mm256_mul_ps(coefficient[row][0], l[0]);
                acc = _mm256_fmadd_ps(coefficient[row][1], l[1], acc);
                acc = _mm256_fmadd_ps(coefficient[row][2], l[2], acc);
                code[row] = encodeLinear8(tables.encode, acc);
            }
            joinPlanes(code, out + 3 * (i + h));
        }
    }
    for (; i < kLutEntries; ++i) {
        const float factor = std::fma(gridGain[i], baseScale, baseScale);
        const GridPoint& p = kLutGrid[i];
        encodeLutEntryFast(p.r * factor, p.g * factor, p.b * factor, &matrix, tables, targetLut[i]);
    }
}

LUMIVEX_TARGET_FAST void encodePassThroughFast(const float gridGain[], float baseScale, const LutTables& tables,
                                               LutEntry targetLut[]) {
    const int vectorised = kLutEntries - kLutEntries % 8;
    encodePassThroughAvx2(gridGain, baseScale, vectorised, targetLut);
    for (int i = vectorised; i < kLutEntries; ++i) {
        const float factor = std::fma(gridGain[i], baseScale, baseScale);
        const GridPoint& p = kLutGrid[i];
        encodeLutEntryFast(p.r * factor, p.g * factor, p.b * factor, nullptr, tables, targetLut[i]);
    }
}

LUMIVEX_TARGET_FAST void encodeTargetsFast(const float gridGain[], float baseScale, const GamutMatrix* matrix,
                                         const LutTables& tables, LutEntry targetLut[]) {
    if (matrix == nullptr) {
        encodePassThroughFast(gridGain, baseScale, tables, targetLut);
        return;
    }
    encodeMatrixTargetsAvx2(gridGain, baseScale, *matrix, tables, targetLut, srgbToLinearBlockAvx2);
}

// The same with the decode on eight lanes of AVX-512.
LUMIVEX_TARGET_WIDE void encodeTargetsWide(const float gridGain[], float baseScale, const GamutMatrix* matrix,
                                           const LutTables& tables, LutEntry targetLut[]) {
    if (matrix == nullptr) {
        encodePassThroughFast(gridGain, baseScale, tables, targetLut);
        return;
    }
    encodeMatrixTargetsAvx2(gridGain, baseScale, *matrix, tables, targetLut, srgbToLinearBlockAvx512);
}
#endif

}  // namespace

void applyFlatGain(const float gridLinearLuma[], float boostGain, float gridGain[]) {
    // Blocks of eight through local arrays, which the compiler turns into
    // vector code (it need not fear the two tables overlapping); same products.
    int i = 0;
    for (; i + 8 <= kLutEntries; i += 8) {
        float block[8];
        std::memcpy(block, gridLinearLuma + i, sizeof block);
        for (float& v : block) v *= boostGain;
        std::memcpy(gridGain + i, block, sizeof block);
    }
    for (; i < kLutEntries; ++i) gridGain[i] = gridLinearLuma[i] * boostGain;
}

void buildLutsPlain(const float gridGain[], float baseScale, const GamutMatrix* matrix, bool immediate,
                    LutEntry targetLut[], LutEntry outputLut[]) {
    for (int i = 0; i < kLutEntries; ++i) {
        const float factor = std::fma(gridGain[i], baseScale, baseScale);
        const GridPoint& p = kLutGrid[i];
        LutEntry& target = targetLut[i];
        encodeLutEntry(p.r * factor, p.g * factor, p.b * factor, matrix, target);
        if (immediate) {
            outputLut[i] = target;
        } else {
            smoothEntry(outputLut[i], target);
        }
    }
}

void buildLuts(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
               bool immediate, LutEntry targetLut[], LutEntry outputLut[]) {
    if (tables == nullptr) {
        buildLutsPlain(gridGain, baseScale, matrix, immediate, targetLut, outputLut);
        return;
    }
#if LUMIVEX_HAS_FAST_VARIANT
    if (cpuHasWideVariant()) {
        encodeTargetsWide(gridGain, baseScale, matrix, *tables, targetLut);
    } else if (cpuHasFastVariant()) {
        encodeTargetsFast(gridGain, baseScale, matrix, *tables, targetLut);
    } else {
        encodeTargetsBaseline(gridGain, baseScale, matrix, *tables, targetLut);
    }
#else
    encodeTargetsBaseline(gridGain, baseScale, matrix, *tables, targetLut);
#endif
    // Each output code takes its step toward the new target; the encode never
    // reads the output, so the steps can follow the whole table.
    if (immediate) {
        std::memcpy(outputLut, targetLut, sizeof(LutEntry) * kLutEntries);
    } else {
        blendOutputLut(targetLut, outputLut);
    }
}

}  // namespace lumivex
