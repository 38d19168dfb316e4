// The block loops the forms of the target encode share, inlined into each.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/lut_grid.h"
#include "lut/colour_encoding.h"
#include "lut/lut_build.h"

namespace lumivex::lut_build_detail {

inline constexpr int kBlock = 16;

// Pass-through: the codes of a block of grid points in plain loops over
// arrays of their components, which the compiler turns into vector code.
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
    for (int k = 0; k < 3 * kBlock; ++k) code[k] = quantiseCodeBranchless(component[k] * factor[k]);
    std::memcpy(&targetLut[first], code, sizeof code);
}

// Under a gamut matrix: the block's 48 decodes in one call, then the matrix
// and the encode of each point.
[[gnu::always_inline]] inline void encodeMatrixBlock(const float gridGain[], float baseScale, const GamutMatrix& matrix,
                                                     const LutTables& tables, DecodeBlockFn* decodeBlock, int first,
                                                     LutEntry targetLut[]) {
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

// Points first..end-1 one at a time through the tables.
[[gnu::always_inline]] inline void encodePointsByTable(const float gridGain[], float baseScale, const GamutMatrix* matrix,
                                                       const LutTables& tables, int first, int end, LutEntry targetLut[]) {
    for (int i = first; i < end; ++i) {
        const float factor = std::fma(gridGain[i], baseScale, baseScale);
        const GridPoint& p = kLutGrid[i];
        encodeLutEntryByTable(p.r * factor, p.g * factor, p.b * factor, matrix, tables, targetLut[i]);
    }
}

// The whole target table through the tables, block by block.
[[gnu::always_inline]] inline void encodeTargetsInBlocks(const float gridGain[], float baseScale,
                                                         const GamutMatrix* matrix, const LutTables& tables,
                                                         DecodeBlockFn* decodeBlock, LutEntry targetLut[]) {
    int i = 0;
    if (matrix == nullptr) {
        for (; i + kBlock <= kLutEntries; i += kBlock) encodePassThroughBlock(gridGain, baseScale, i, targetLut);
    } else {
        for (; i + kBlock <= kLutEntries; i += kBlock) {
            encodeMatrixBlock(gridGain, baseScale, *matrix, tables, decodeBlock, i, targetLut);
        }
    }
    encodePointsByTable(gridGain, baseScale, matrix, tables, i, kLutEntries, targetLut);
}

}  // namespace lumivex::lut_build_detail
