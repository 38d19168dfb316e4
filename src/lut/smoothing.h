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

// `steps` smoothing steps of every code of outputLut toward targetLut, in one
// pass over the tables, with the fastest form this build and this processor
// can run. Every form gives the codes that many smoothCode steps give, for
// any value a table may hold.
void blendOutputLut(const LutEntry targetLut[], LutEntry outputLut[], int steps);

// The same steps, entry by entry with smoothCode.
void blendOutputLutPlain(const LutEntry targetLut[], LutEntry outputLut[], int steps);

// The forms of the steps over the first `entries` entries, one per
// instruction set. A block of codes that are all 0..1023 takes the vector
// form (a step never leaves 0..1023, so the block stays exact for every
// step); a block holding any larger code, and the codes outside the whole
// blocks, take smoothCode.
void blendEntriesPlain(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);
#if defined(__x86_64__)
void blendEntriesSse2(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);
// Only on a processor with AVX2 (processorHasAvx2()).
void blendEntriesAvx2(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);
bool processorHasAvx2();
// Only on a processor with AVX-512F and AVX-512BW (processorHasAvx512()).
void blendEntriesAvx512(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);
bool processorHasAvx512();
#elif defined(__aarch64__)
void blendEntriesNeon(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);
#endif

}  // namespace lumivex
