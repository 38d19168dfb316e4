// Turns one grid colour (sRGB-encoded, possibly lifted above 1) into 10-bit codes.
#pragma once

#include <cmath>
#include <cstdint>

#include "lumivex.h"
#include "lut/gamut_matrices.h"
#include "lut/lut_tables.h"

namespace lumivex {

// v x 1023 truncated toward zero and limited to 0..1023; NaN gives 0.
uint32_t quantiseCode(float v);

// sRGB encode from linear light, in double precision, rounded to single.
float linearToSrgb(float v);

// Converts through the gamut matrix (null: pass-through) and quantises.
void encodeLutEntry(float r, float g, float b, const GamutMatrix* matrix, LutEntry& out);

// quantiseCode without branches; equal to it for every float.
inline uint32_t quantiseCodeBranchless(float v) {
    const float q = v * 1023.0f;
    const float low = q > 0.0f ? q : 0.0f;  // negatives and NaN give 0
    const float clamped = low < 1023.0f ? low : 1023.0f;
    return static_cast<uint32_t>(static_cast<int32_t>(clamped));
}

// encodeLutEntry through the tables: the decode by srgbToLinearByTable and the
// encode by encodeLinear. Equal to it for every input, as both are.
inline void encodeLutEntryByTable(float r, float g, float b, const GamutMatrix* matrix, const LutTables& tables,
                               LutEntry& out) {
    if (matrix == nullptr) {
        out.r = quantiseCodeBranchless(r);
        out.g = quantiseCodeBranchless(g);
        out.b = quantiseCodeBranchless(b);
        return;
    }
    const float linear[3] = {srgbToLinearByTable(tables.decode, r), srgbToLinearByTable(tables.decode, g),
                             srgbToLinearByTable(tables.decode, b)};
    uint32_t codes[3];
    for (int row = 0; row < 3; ++row) codes[row] = encodeLinear(tables.encode, applyMatrixRow(*matrix, row, linear));
    out.r = codes[0];
    out.g = codes[1];
    out.b = codes[2];
}

}  // namespace lumivex
