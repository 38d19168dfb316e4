// Turns the gain description of a context into LUT codes, and moves the LUT
// the host applies 20% of the way toward the newest one on every frame.
#pragma once

#include <cstdint>

#include "lumivex.h"

namespace lumivex {

// One smoothing step of a code toward its target: trunc(0.8 o + 0.2 t).
// A falling code reaches its target; a rising one stops 1 to 4 codes short.
uint32_t smoothCode(uint32_t output, uint32_t target);

// gridGain[i] = linear grid luma x boostGain, for every grid point.
void applyFlatGain(ItmContext& ctx);

// Encodes every grid point scaled by baseScale x (1 + gridGain) into
// targetLut; outputLut takes it at once or by one smoothing step.
void buildLuts(ItmContext& ctx, bool immediate);

// One smoothing step of every outputLut code toward targetLut.
void blendOutputLut(ItmContext& ctx);

}  // namespace lumivex
