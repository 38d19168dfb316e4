/*
 * Smooths the output table in place, 16 codes at a time, using only SSE2, which every x86-64
 * processor has, so no target attribute is needed. Each block is loaded from both tables, checked
 * for codes above 1023, and then either stepped in vectors or handed to the scalar code. There is
 * no alignment prelude, so the loads and stores must accept any address.
 */
#include "lut/smoothing.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "lut/smoothing_blocks.h"

namespace lumivex {

using namespace smoothing_detail;

namespace {

// 4 codes per vector, 4 vectors per block.
constexpr size_t kSse2Block = 16;

// Both o and t must be at most 1023 in every lane, so that the sum stays below 2^16; the result is
// again at most 1023 and can feed the next step.
inline __m128i stepSse2(__m128i o, __m128i t, __m128i multiplier) {
    const __m128i weighted = _mm_add_epi32(_mm_slli_epi32(o, 2), t);
    // The high half of every lane is 0 in both operands, so it stays 0.
    return _mm_mulhi_epu16(weighted, multiplier);
}

}  // namespace

void blendEntriesSse2(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps) {
    const auto* t = reinterpret_cast<const unsigned char*>(targetLut);
    auto* o = reinterpret_cast<unsigned char*>(outputLut);
    const size_t codes = codesOf(entries);
    const __m128i multiplier = _mm_set1_epi32(static_cast<int>(kFifthMultiplier));
    const __m128i aboveTenBits = _mm_set1_epi32(static_cast<int>(~kTenBitMax));
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    // Blocks ignore entry borders, which is harmless because all three channels take the same
    // step. With 33 entries there are 99 codes: six blocks cover 96 and the last 3 go to the
    // scalar tail.
    for (; i + kSse2Block <= codes; i += kSse2Block) {
        unsigned char* ob = o + 4 * i;
        const unsigned char* tb = t + 4 * i;
        const __m128i o0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ob));
        const __m128i o1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ob + 16));
        const __m128i o2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ob + 32));
        const __m128i o3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ob + 48));
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb + 16));
        const __m128i t2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb + 32));
        const __m128i t3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb + 48));
        const __m128i all = _mm_or_si128(_mm_or_si128(_mm_or_si128(o0, t0), _mm_or_si128(o1, t1)),
                                         _mm_or_si128(_mm_or_si128(o2, t2), _mm_or_si128(o3, t3)));
        // The compare fills a lane with ones where no bit above the low ten is set, so 0xFFFF
        // means all four lanes passed.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, aboveTenBits), zero)) != 0xFFFF) {
            smoothCodes(tb, ob, kSse2Block, steps);
            continue;
        }
        __m128i n0 = o0;
        __m128i n1 = o1;
        __m128i n2 = o2;
        __m128i n3 = o3;
        // The targets stay fixed while the outputs feed back, and nothing is stored until the last
        // step is done.
        for (int step = 0; step < steps; ++step) {
            n0 = stepSse2(n0, t0, multiplier);
            n1 = stepSse2(n1, t1, multiplier);
            n2 = stepSse2(n2, t2, multiplier);
            n3 = stepSse2(n3, t3, multiplier);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ob), n0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ob + 16), n1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ob + 32), n2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ob + 48), n3);
    }
    smoothCodes(t + 4 * i, o + 4 * i, codes - i, steps);
}

}  // namespace lumivex

#endif
