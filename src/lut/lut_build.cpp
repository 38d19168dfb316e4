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
#pragma GCC unroll 3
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
#if defined(__aarch64__)
    encodeTargets(gridGain, baseScale, matrix, tables, targetLut, srgbToLinearBlockNeon);
#else
    encodeTargets(gridGain, baseScale, matrix, tables, targetLut, srgbToLinearBlock);
#endif
}

#if LUMIVEX_HAS_FAST_VARIANT
LUMIVEX_TARGET_FAST void encodeTargetsFast(const float gridGain[], float baseScale, const GamutMatrix* matrix,
                                         const LutTables& tables, LutEntry targetLut[]) {
    if (matrix == nullptr) {
        const int vectorised = kLutEntries - kLutEntries % 8;
        encodePassThroughAvx2(gridGain, baseScale, vectorised, targetLut);
        for (int i = vectorised; i < kLutEntries; ++i) {
            const float factor = std::fma(gridGain[i], baseScale, baseScale);
            const GridPoint& p = kLutGrid[i];
            encodeLutEntryFast(p.r * factor, p.g * factor, p.b * factor, nullptr, tables, targetLut[i]);
        }
        return;
    }
    encodeTargets(gridGain, baseScale, matrix, tables, targetLut, srgbToLinearBlockAvx2);
}

// The same with the decode on eight lanes of AVX-512 (its own function: the
// rest of the loop is faster in AVX2 code).
LUMIVEX_TARGET_FAST void encodeTargetsWide(const float gridGain[], float baseScale, const GamutMatrix* matrix,
                                           const LutTables& tables, LutEntry targetLut[]) {
    if (matrix == nullptr) {
        encodeTargetsFast(gridGain, baseScale, matrix, tables, targetLut);
        return;
    }
    encodeTargets(gridGain, baseScale, matrix, tables, targetLut, srgbToLinearBlockAvx512);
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
                    int smoothingSteps, LutEntry targetLut[], LutEntry outputLut[]) {
    for (int i = 0; i < kLutEntries; ++i) {
        const float factor = std::fma(gridGain[i], baseScale, baseScale);
        const GridPoint& p = kLutGrid[i];
        LutEntry& target = targetLut[i];
        encodeLutEntry(p.r * factor, p.g * factor, p.b * factor, matrix, target);
        if (immediate) {
            outputLut[i] = target;
        } else {
            for (int step = 0; step < smoothingSteps; ++step) smoothEntry(outputLut[i], target);
        }
    }
}

bool targetKernelRuns(TargetKernel kernel) {
    switch (kernel) {
        case TargetKernel::kBaseline:
            return true;
        case TargetKernel::kAvx2:
            return cpuHasFastVariant();
        case TargetKernel::kAvx512:
            return cpuHasWideVariant();
    }
    return false;
}

TargetKernel bestTargetKernel() {
    if (targetKernelRuns(TargetKernel::kAvx512)) return TargetKernel::kAvx512;
    if (targetKernelRuns(TargetKernel::kAvx2)) return TargetKernel::kAvx2;
    return TargetKernel::kBaseline;
}

void encodeTargetsBy(TargetKernel kernel, const float gridGain[], float baseScale, const GamutMatrix* matrix,
                     const LutTables& tables, LutEntry targetLut[]) {
#if LUMIVEX_HAS_FAST_VARIANT
    if (kernel == TargetKernel::kAvx512) {
        encodeTargetsWide(gridGain, baseScale, matrix, tables, targetLut);
        return;
    }
    if (kernel == TargetKernel::kAvx2) {
        encodeTargetsFast(gridGain, baseScale, matrix, tables, targetLut);
        return;
    }
#else
    (void)kernel;
#endif
    encodeTargetsBaseline(gridGain, baseScale, matrix, tables, targetLut);
}

void buildLuts(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
               bool immediate, int smoothingSteps, LutEntry targetLut[], LutEntry outputLut[]) {
    if (tables == nullptr) {
        buildLutsPlain(gridGain, baseScale, matrix, immediate, smoothingSteps, targetLut, outputLut);
        return;
    }
    encodeTargetsBy(bestTargetKernel(), gridGain, baseScale, matrix, *tables, targetLut);
    // Each output code takes its steps toward the new target; the encode never
    // reads the output, so the steps can follow the whole table.
    if (immediate) {
        std::memcpy(outputLut, targetLut, sizeof(LutEntry) * kLutEntries);
    } else {
        blendOutputLut(targetLut, outputLut, smoothingSteps);
    }
}

}  // namespace lumivex
