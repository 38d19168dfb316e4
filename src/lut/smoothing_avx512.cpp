/*
 * Smooths the output table in place, 64 codes at a time, with the codes left in 32-bit lanes. The
 * entry point turns the tables into byte pointers and a code count, then picks a loop by step
 * count. That loop steps single codes up to a 64-byte boundary of the output, runs the whole
 * blocks, and finishes the tail in scalar code.
 */
#include "lut/smoothing.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "lut/smoothing_blocks.h"

namespace lumivex {

using namespace smoothing_detail;

namespace {

// 64 codes per block, four vectors of 16 in their 32-bit lanes: the sum
// 4o + t of two codes of 0..1023 fits the low 16 bits of its lane, so the
// 16-bit multiply-high leaves the high half 0.
constexpr size_t kAvx512Block = 64;

template <int kFixedSteps>
__attribute__((target("avx512f,avx512bw"))) inline void blendCodesAvx512(const unsigned char* t, unsigned char* o,
                                                                         size_t codes, int runtimeSteps) {
    // A fixed count lets the step loop unroll; 0 falls back to runtimeSteps.
    const int steps = kFixedSteps > 0 ? kFixedSteps : runtimeSteps;
    const __m512i multiplier = _mm512_set1_epi32(static_cast<int>(kFifthMultiplier));
    const __m512i aboveTenBits = _mm512_set1_epi32(static_cast<int>(~kTenBitMax));
    size_t i = stepUpToAlignment(t, o, codes, steps, 64);
    for (; i + kAvx512Block <= codes; i += kAvx512Block) {
        unsigned char* ob = o + 4 * i;
        const unsigned char* tb = t + 4 * i;
        __m512i ov[4];
        __m512i tv[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            ov[k] = _mm512_loadu_si512(ob + 64 * k);
            tv[k] = _mm512_loadu_si512(tb + 64 * k);
        }
        // One OR gathers the 128 codes of both tables, so a single test covers the block: a code
        // of 1024 sets bit 10 and shows up in the mask.
        const __m512i all = _mm512_or_si512(_mm512_or_si512(_mm512_or_si512(ov[0], tv[0]), _mm512_or_si512(ov[1], tv[1])),
                                            _mm512_or_si512(_mm512_or_si512(ov[2], tv[2]), _mm512_or_si512(ov[3], tv[3])));
        // The vector step would go wrong here: a code of 20000 makes 4o = 80000, which no longer
        // fits 16 bits, and the multiply would drop the carry.
        if (_mm512_test_epi32_mask(all, aboveTenBits) != 0) {
            smoothCodes(tb, ob, kAvx512Block, steps);
            continue;
        }
#pragma GCC unroll 2
        for (int step = 0; step < steps; ++step) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                // 4o by additions: GCC 12 warns about the shifts' undefined source.
                const __m512i twice = _mm512_add_epi32(ov[k], ov[k]);
                const __m512i weighted = _mm512_add_epi32(_mm512_add_epi32(twice, twice), tv[k]);
                // For o = 1000 and t = 500, weighted is 4500, and (4500 * 0x3334) >> 16 = 900.
                ov[k] = _mm512_mulhi_epu16(weighted, multiplier);
            }
        }
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) _mm512_storeu_si512(ob + 64 * k, ov[k]);
    }
    smoothCodes(t + 4 * i, o + 4 * i, codes - i, steps);
}

}  // namespace

__attribute__((target("avx512f,avx512bw"))) void blendEntriesAvx512(const LutEntry targetLut[],
                                                                     LutEntry outputLut[], int entries, int steps) {
    const auto* t = reinterpret_cast<const unsigned char*>(targetLut);
    auto* o = reinterpret_cast<unsigned char*>(outputLut);
    const size_t codes = codesOf(entries);
    withStepCount(steps, [&](auto fixed) { blendCodesAvx512<decltype(fixed)::value>(t, o, codes, steps); });
}

}  // namespace lumivex

#endif
