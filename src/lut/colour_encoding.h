// Turns one grid colour (sRGB-encoded, possibly lifted above 1) into 10-bit codes.
#pragma once

#include <cstdint>

#include "lumivex.h"
#include "lut/gamut_matrices.h"

namespace lumivex {

// v x 1023 truncated toward zero and limited to 0..1023; NaN gives 0.
uint32_t quantiseCode(float v);

// sRGB decode to linear light, in double precision, rounded to single.
float srgbToLinear(float v);

// sRGB encode from linear light, in double precision, rounded to single.
float linearToSrgb(float v);

// Converts through the gamut matrix (null: pass-through) and quantises.
void encodeLutEntry(float r, float g, float b, const GamutMatrix* matrix, LutEntry& out);

}  // namespace lumivex
