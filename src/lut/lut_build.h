// Turns the gain description of a context into LUT codes: every grid colour
// is scaled by baseScale x (1 + gridGain) and encoded.
#pragma once

#include "lumivex.h"
#include "lut/gamut_matrices.h"

namespace lumivex {

// gridGain[i] = gridLinearLuma[i] x boostGain, for every grid point.
void applyFlatGain(const float gridLinearLuma[], float boostGain, float gridGain[]);

// Encodes every grid point, scaled by fma(gridGain, baseScale, baseScale),
// under the gamut matrix (null: pass-through) into targetLut; outputLut takes
// it at once or by one smoothing step.
void buildLuts(const float gridGain[], float baseScale, const GamutMatrix* matrix, bool immediate,
               LutEntry targetLut[], LutEntry outputLut[]);

}  // namespace lumivex
