#include "lut/smoothing.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include "lut/smoothing_blocks.h"

namespace lumivex {

using namespace smoothing_detail;

namespace {

// A block is 32 codes: per table two four-way de-interleaving loads of 16
// codes, which take the codes as 16-bit halves. Of the four vectors of a load,
// the first and third hold the low halves of the even and odd codes, the
// second and fourth their high halves. In a block whose high halves are all 0
// and whose low halves are all 0..1023 the step runs on the low halves alone,
// eight codes a vector, and one interleaving store per 16 codes puts them
// back between the high halves (still 0).
//
// The step: s = 4o + t, at most 5115, then floor(s / 5) by a doubling
// multiply-high of 16-bit lanes, (2 s m) >> 16 with m = 6554: 5 m = 2^15 + 2,
// so 2 s m / 2^16 = s/5 + 2s / (5 * 2^15), and the extra term is below 1/5
// for every s < 2^14. No lane saturates.
//
// The loop over the blocks is written out in assembly: the loads and stores
// need their four vectors in consecutive registers, which the compiler
// otherwise arranges by copies and a trip through the stack, and the loop
// leaves the assembly only for a block that takes the scalar step.
constexpr size_t kNeonBlock = 32;
constexpr int16_t kNeonFifthMultiplier = 6554;

// Loads one block and moves o and t past it (s, the store address, stays).
#define LUMIVEX_SMOOTH_LOAD                                \
    "1:\n\t"                                               \
    "ld4 {v16.8h-v19.8h}, [%[o]], #64\n\t"                 \
    "ld4 {v24.8h-v27.8h}, [%[t]], #64\n\t"                 \
    "ld4 {v20.8h-v23.8h}, [%[o]], #64\n\t"                 \
    "ld4 {v28.8h-v31.8h}, [%[t]], #64\n\t"

// The same for two steps: the second target load steps t back to the block,
// so that the targets can be loaded again for the second step (two loads
// in place of four copies).
#define LUMIVEX_SMOOTH_LOAD_TWICE_READ                     \
    "1:\n\t"                                               \
    "ld4 {v16.8h-v19.8h}, [%[o]], #64\n\t"                 \
    "ld4 {v24.8h-v27.8h}, [%[t]], #64\n\t"                 \
    "ld4 {v20.8h-v23.8h}, [%[o]], #64\n\t"                 \
    "ld4 {v28.8h-v31.8h}, [%[t]], %[back]\n\t"

// The guard over both tables, as trees: any low half above 1023 or any high
// half not 0 leaves the block to the scalar step.
#define LUMIVEX_SMOOTH_GUARD_BOTH                          \
    "orr v0.16b, v16.16b, v18.16b\n\t"                     \
    "orr v1.16b, v17.16b, v19.16b\n\t"                     \
    "orr v2.16b, v24.16b, v26.16b\n\t"                     \
    "orr v3.16b, v25.16b, v27.16b\n\t"                     \
    "orr v0.16b, v0.16b, v20.16b\n\t"                      \
    "orr v1.16b, v1.16b, v21.16b\n\t"                      \
    "orr v2.16b, v2.16b, v28.16b\n\t"                      \
    "orr v3.16b, v3.16b, v29.16b\n\t"                      \
    "orr v0.16b, v0.16b, v22.16b\n\t"                      \
    "orr v1.16b, v1.16b, v23.16b\n\t"                      \
    "orr v2.16b, v2.16b, v30.16b\n\t"                      \
    "orr v3.16b, v3.16b, v31.16b\n\t"                      \
    "orr v0.16b, v0.16b, v2.16b\n\t"  /* low halves */     \
    "orr v1.16b, v1.16b, v3.16b\n\t"  /* high halves */    \
    LUMIVEX_SMOOTH_GUARD_DECIDES

// The guard over the output alone, for a target of codes 0..1023.
#define LUMIVEX_SMOOTH_GUARD_OUTPUT                        \
    "orr v0.16b, v16.16b, v18.16b\n\t"                     \
    "orr v1.16b, v17.16b, v19.16b\n\t"                     \
    "orr v0.16b, v0.16b, v20.16b\n\t"                      \
    "orr v1.16b, v1.16b, v21.16b\n\t"                      \
    "orr v0.16b, v0.16b, v22.16b\n\t"  /* low halves */    \
    "orr v1.16b, v1.16b, v23.16b\n\t"  /* high halves */   \
    LUMIVEX_SMOOTH_GUARD_DECIDES

#define LUMIVEX_SMOOTH_GUARD_DECIDES                       \
    "ushr v0.8h, v0.8h, #10\n\t"                           \
    "orr v0.16b, v0.16b, v1.16b\n\t"                       \
    "umaxv s0, v0.4s\n\t"                                  \
    "fmov %w[outside], s0\n\t"                             \
    "cbnz %w[outside], 2f\n\t"

// One step of the 32 codes in v16-v23 toward their targets in v24-v31
// (the targets overwritten): target + 4 x code, times a fifth (sqdmulh).
#define LUMIVEX_SMOOTH_STEP                                \
    "mla v24.8h, v16.8h, %[four].8h\n\t"                   \
    "mla v26.8h, v18.8h, %[four].8h\n\t"                   \
    "mla v28.8h, v20.8h, %[four].8h\n\t"                   \
    "mla v30.8h, v22.8h, %[four].8h\n\t"                   \
    "sqdmulh v16.8h, v24.8h, %[fifth].8h\n\t"              \
    "sqdmulh v18.8h, v26.8h, %[fifth].8h\n\t"              \
    "sqdmulh v20.8h, v28.8h, %[fifth].8h\n\t"              \
    "sqdmulh v22.8h, v30.8h, %[fifth].8h\n\t"

// A first step that overwrites the targets, then the targets loaded again.
#define LUMIVEX_SMOOTH_STEP_AND_RELOAD                     \
    LUMIVEX_SMOOTH_STEP                                    \
    "ld4 {v24.8h-v27.8h}, [%[t]], #64\n\t"                 \
    "ld4 {v28.8h-v31.8h}, [%[t]], #64\n\t"

// The last step, which may overwrite the targets.
#define LUMIVEX_SMOOTH_LAST_STEP_AND_STORE                 \
    LUMIVEX_SMOOTH_STEP                                    \
    "st4 {v16.8h-v19.8h}, [%[s]], #64\n\t"                 \
    "st4 {v20.8h-v23.8h}, [%[s]], #64\n\t"                 \
    "subs %[blocks], %[blocks], #1\n\t"                    \
    "b.ne 1b\n\t"                                           \
    "2:"

#define LUMIVEX_SMOOTH_OPERANDS                                                                          \
    : [outside] "=&r"(outside), [o] "+r"(o), [t] "+r"(t), [s] "+r"(s), [blocks] "+r"(blocks)             \
    : [four] "w"(four), [fifth] "w"(fifth), [back] "r"(int64_t{-64})                                     \
    : "v0", "v1", "v2", "v3", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", \
      "v27", "v28", "v29", "v30", "v31", "cc", "memory"

// kSteps (one or two) steps of the codes of blocks from s (= o) and t on,
// until `blocks` is 0 or a block holds a code above 1023 (in the output, and
// in the target where kGuardTarget). Such a block is left untouched, at s,
// with o and t 128 bytes past it and `blocks` counting it.
template <int kSteps, bool kGuardTarget>
inline void stepBlocksNeon(const unsigned char*& t, unsigned char*& o, unsigned char*& s, size_t& blocks,
                           uint16x8_t four, int16x8_t fifth) {
    static_assert(kSteps == 1 || kSteps == 2);
    uint32_t outside;
    if constexpr (kSteps == 1 && kGuardTarget) {
        asm volatile(LUMIVEX_SMOOTH_LOAD LUMIVEX_SMOOTH_GUARD_BOTH LUMIVEX_SMOOTH_LAST_STEP_AND_STORE
                         LUMIVEX_SMOOTH_OPERANDS);
    } else if constexpr (kSteps == 1) {
        asm volatile(LUMIVEX_SMOOTH_LOAD LUMIVEX_SMOOTH_GUARD_OUTPUT LUMIVEX_SMOOTH_LAST_STEP_AND_STORE
                         LUMIVEX_SMOOTH_OPERANDS);
    } else {
        // A block the guard leaves has t at its start: t moves past it here.
        if constexpr (kGuardTarget) {
            asm volatile(LUMIVEX_SMOOTH_LOAD_TWICE_READ LUMIVEX_SMOOTH_GUARD_BOTH LUMIVEX_SMOOTH_STEP_AND_RELOAD
                             LUMIVEX_SMOOTH_LAST_STEP_AND_STORE LUMIVEX_SMOOTH_OPERANDS);
        } else {
            asm volatile(LUMIVEX_SMOOTH_LOAD_TWICE_READ LUMIVEX_SMOOTH_GUARD_OUTPUT LUMIVEX_SMOOTH_STEP_AND_RELOAD
                             LUMIVEX_SMOOTH_LAST_STEP_AND_STORE LUMIVEX_SMOOTH_OPERANDS);
        }
        if (blocks != 0) t += 4 * kNeonBlock;
    }
    (void)outside;
}

#undef LUMIVEX_SMOOTH_LOAD
#undef LUMIVEX_SMOOTH_GUARD_BOTH
#undef LUMIVEX_SMOOTH_GUARD_OUTPUT
#undef LUMIVEX_SMOOTH_GUARD_DECIDES
#undef LUMIVEX_SMOOTH_LOAD_TWICE_READ
#undef LUMIVEX_SMOOTH_STEP_AND_RELOAD
#undef LUMIVEX_SMOOTH_STEP
#undef LUMIVEX_SMOOTH_LAST_STEP_AND_STORE
#undef LUMIVEX_SMOOTH_OPERANDS

// kSteps steps of `codes` codes, block by block; a block the guard leaves
// takes the scalar step.
template <int kSteps, bool kGuardTarget>
void blendCodesNeon(const unsigned char* t, unsigned char* o, size_t codes) {
    const uint16x8_t four = vdupq_n_u16(4);
    const int16x8_t fifth = vdupq_n_s16(kNeonFifthMultiplier);
    size_t blocks = codes / kNeonBlock;
    unsigned char* s = o;
    while (blocks > 0) {
        stepBlocksNeon<kSteps, kGuardTarget>(t, o, s, blocks, four, fifth);
        if (blocks == 0) break;
        smoothCodes(t - 4 * kNeonBlock, s, kNeonBlock, kSteps);
        s = o;
        --blocks;
    }
    smoothCodes(t, o, codes % kNeonBlock, kSteps);
}

// The engine's step counts are one and two; more take passes of one step.
template <bool kGuardTarget>
void blendEntries(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps) {
    const auto* t = reinterpret_cast<const unsigned char*>(targetLut);
    auto* o = reinterpret_cast<unsigned char*>(outputLut);
    const size_t codes = codesOf(entries);
    if (steps == 2) {
        blendCodesNeon<2, kGuardTarget>(t, o, codes);
    } else {
        for (int step = 0; step < steps; ++step) blendCodesNeon<1, kGuardTarget>(t, o, codes);
    }
}

}  // namespace

void blendEntriesNeon(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps) {
    blendEntries<true>(targetLut, outputLut, entries, steps);
}

void blendEntriesTowardEncodedNeon(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps) {
    blendEntries<false>(targetLut, outputLut, entries, steps);
}

}  // namespace lumivex

#endif
