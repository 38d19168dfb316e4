// Moves the LUT the host applies 20% of the way toward the newest one.
#pragma once

#include <cstdint>
#include <span>

#include "common/kernel_form.h"
#include "lumivex.h"

namespace lumivex {

// One smoothing step of a code toward its target: trunc(0.8 o + 0.2 t).
// A falling code reaches its target; a rising one stops 1 to 4 codes short.
// For codes in 0..1023, trunc(0.8f * o + 0.2f * t) in single precision equals
// floor((4o + t) / 5) exactly; the integer form is also defined for any value
// a host may have left in the table. Inline, so that the vector forms' scalar
// steps need no call (a call would make them keep their vectors on the stack).
inline uint32_t smoothCode(uint32_t output, uint32_t target) {
    const uint64_t weighted = 4u * static_cast<uint64_t>(output) + target;
    return static_cast<uint32_t>(weighted / 5u);
}

// One smoothing step of the three codes of an entry.
void smoothEntry(LutEntry& output, const LutEntry& target);

// `steps` smoothing steps of the first `entries` entries of outputLut toward
// targetLut, in one pass over the tables.
using BlendFn = void(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);

// The plain form: entry by entry with smoothEntry.
void blendEntriesPlain(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);

// The vector forms. A block of codes that are all 0..1023 takes the vector
// step (a step never leaves 0..1023, so the block stays exact for every
// step); a block holding any larger code, and the codes outside the whole
// blocks, take smoothCode.
#if defined(__x86_64__)
void blendEntriesSse2(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);
void blendEntriesAvx2(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);
void blendEntriesAvx512(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);
#elif defined(__aarch64__)
void blendEntriesNeon(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);
#endif

// Every form of this build, plain first. Each gives the codes that as many
// smoothCode steps give, for any value a table may hold.
std::span<const KernelForm<BlendFn>> blendForms();

// The same step toward a target whose codes are all 0..1023, as the encode
// has just written it (the output may hold any value).
#if defined(__aarch64__)
// NEON: only the output codes take the guard.
void blendEntriesTowardEncodedNeon(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps);
#endif

// Every form of this build for such a target, plain first. Each gives the
// codes that as many smoothCode steps give, for a target of codes 0..1023
// and any value in the output.
std::span<const KernelForm<BlendFn>> blendTowardEncodedForms();

}  // namespace lumivex
