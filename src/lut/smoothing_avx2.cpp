#include "lut/smoothing.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "lut/smoothing_blocks.h"

namespace lumivex {

using namespace smoothing_detail;

namespace {

// 32 codes per block: four vectors of 8 codes in, narrowed to two of 16.
constexpr size_t kAvx2Block = 32;

// Narrows two vectors of 8 u32 codes into one of 16 u16 lanes, in the order
// of each 128-bit half (widenLow/widenHigh put them back). Signed saturation
// leaves a bit of 10..15 set in the lane of every code above 1023: codes
// 1024..32767 keep their value, 32768..2^31-1 become 0x7FFF, and codes from
// 2^31 up (negative as i32) become 0x8000..0xFFFF.
__attribute__((target("avx2"))) inline __m256i narrowAvx2(const unsigned char* codes) {
    return _mm256_packs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + 32)));
}

__attribute__((target("avx2"))) inline __m256i stepAvx2(__m256i o, __m256i t, __m256i multiplier) {
    const __m256i weighted = _mm256_add_epi16(_mm256_slli_epi16(o, 2), t);
    return _mm256_mulhi_epu16(weighted, multiplier);
}

__attribute__((target("avx2"))) inline void storeWideAvx2(unsigned char* codes, __m256i narrow) {
    const __m256i zero = _mm256_setzero_si256();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes), _mm256_unpacklo_epi16(narrow, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + 32), _mm256_unpackhi_epi16(narrow, zero));
}

// The AVX2 loop for kFixedSteps steps, known when it compiles (one and two
// are the engine's), or for `steps` when kFixedSteps is 0.
template <int kFixedSteps>
__attribute__((target("avx2"))) inline void blendCodesAvx2(const unsigned char* t, unsigned char* o, size_t codes,
                                                           int runtimeSteps) {
    const int steps = kFixedSteps > 0 ? kFixedSteps : runtimeSteps;
    const __m256i multiplier = _mm256_set1_epi16(static_cast<int16_t>(kFifthMultiplier));
    const __m256i aboveTenBits = _mm256_set1_epi16(static_cast<int16_t>(~kTenBitMax));
    size_t i = stepUpToAlignment(t, o, codes, steps, 32);
#pragma GCC unroll 2
    for (; i + kAvx2Block <= codes; i += kAvx2Block) {
        unsigned char* ob = o + 4 * i;
        const unsigned char* tb = t + 4 * i;
        const __m256i o0 = narrowAvx2(ob);
        const __m256i o1 = narrowAvx2(ob + 64);
        const __m256i t0 = narrowAvx2(tb);
        const __m256i t1 = narrowAvx2(tb + 64);
        const __m256i all = _mm256_or_si256(_mm256_or_si256(o0, t0), _mm256_or_si256(o1, t1));
        if (!_mm256_testz_si256(all, aboveTenBits)) {
            smoothCodes(tb, ob, kAvx2Block, steps);
            continue;
        }
        __m256i n0 = o0;
        __m256i n1 = o1;
#pragma GCC unroll 2
        for (int step = 0; step < steps; ++step) {
            n0 = stepAvx2(n0, t0, multiplier);
            n1 = stepAvx2(n1, t1, multiplier);
        }
        storeWideAvx2(ob, n0);
        storeWideAvx2(ob + 64, n1);
    }
    smoothCodes(t + 4 * i, o + 4 * i, codes - i, steps);
}

}  // namespace

__attribute__((target("avx2"))) void blendEntriesAvx2(const LutEntry targetLut[], LutEntry outputLut[],
                                                      int entries, int steps) {
    const auto* t = reinterpret_cast<const unsigned char*>(targetLut);
    auto* o = reinterpret_cast<unsigned char*>(outputLut);
    const size_t codes = codesOf(entries);
    withStepCount(steps, [&](auto fixed) { blendCodesAvx2<decltype(fixed)::value>(t, o, codes, steps); });
}

}  // namespace lumivex

#endif
