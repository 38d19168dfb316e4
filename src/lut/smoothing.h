// Moves the LUT the host applies 20% of the way toward the newest one.
#pragma once

#include <cstdint>

#include "lumivex.h"

namespace lumivex {

// One smoothing step of a code toward its target: trunc(0.8 o + 0.2 t).
// A falling code reaches its target; a rising one stops 1 to 4 codes short.
uint32_t smoothCode(uint32_t output, uint32_t target);

// One smoothing step of the three codes of an entry.
void smoothEntry(LutEntry& output, const LutEntry& target);

// One smoothing step of every code of outputLut toward targetLut.
void blendOutputLut(const LutEntry targetLut[], LutEntry outputLut[]);

}  // namespace lumivex
