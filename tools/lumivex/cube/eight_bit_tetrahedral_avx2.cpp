// The AVX2 form of EightBitLutApplier: eight pixels at a time, the same
// integers as the plain form; the samples are moved between the interleaved
// pixels and one vector a channel by byte shuffles, the table read by
// gathers.
#include "cube/eight_bit_tetrahedral.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumivex::tool {

#if defined(__x86_64__)
namespace {

// (f, stride) pairs in falling order of f: after the swap a holds the larger.
__attribute__((target("avx2"))) inline void orderPair(__m256i& fa, __m256i& sa, __m256i& fb, __m256i& sb) {
    const __m256i bLarger = _mm256_cmpgt_epi32(fb, fa);
    const __m256i f = _mm256_max_epi32(fa, fb);
    fb = _mm256_min_epi32(fa, fb);
    fa = f;
    const __m256i s = _mm256_blendv_epi8(sa, sb, bLarger);
    sb = _mm256_blendv_epi8(sb, sa, bLarger);
    sa = s;
}

// floor((257n + 511) / 1023) of eight n up to 255 x 1023: y = 257n + 511 is
// below 2^26, and y x 67174465 >> 36 is y div 1023 for every y below 2^26
// (67174465 = ceil(2^36 / 1023), and 67174465 x 1023 - 2^36 = 959 < 2^10).
__attribute__((target("avx2"))) inline __m256i samplesOf(__m256i n) {
    const __m256i y = _mm256_add_epi32(_mm256_mullo_epi32(n, _mm256_set1_epi32(257)), _mm256_set1_epi32(511));
    const __m256i m = _mm256_set1_epi32(67174465);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(y, m), 36);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(y, 32), m), 36);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// A byte shuffle that moves 16-bit samples: lane j of the result takes
// sample from[j] of the source (-1: zero).
__attribute__((target("avx2"))) inline __m128i sampleShuffle(int f0, int f1, int f2, int f3, int f4, int f5, int f6,
                                                            int f7) {
    const int from[8] = {f0, f1, f2, f3, f4, f5, f6, f7};
    alignas(16) int8_t bytes[16];
    for (int j = 0; j < 8; ++j) {
        bytes[2 * j] = static_cast<int8_t>(from[j] < 0 ? -128 : 2 * from[j]);
        bytes[2 * j + 1] = static_cast<int8_t>(from[j] < 0 ? -128 : 2 * from[j] + 1);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The moves between eight interleaved R, G, B pixels (three vectors of
// eight samples: R0 G0 B0 R1 G1 B1 R2 G2 | B2 R3 G3 B3 R4 G4 B4 R5 |
// G5 B5 R6 G6 B6 R7 G7 B7) and three vectors of one channel each.
struct Interleaving {
    __m128i split[3][3];  // [channel][source vector]
    __m128i join[3][3];   // [destination vector][channel]
};

__attribute__((target("avx2"))) Interleaving makeInterleaving() {
    Interleaving m{};
    m.split[0][0] = sampleShuffle(0, 3, 6, -1, -1, -1, -1, -1);
    m.split[0][1] = sampleShuffle(-1, -1, -1, 1, 4, 7, -1, -1);
    m.split[0][2] = sampleShuffle(-1, -1, -1, -1, -1, -1, 2, 5);
    m.split[1][0] = sampleShuffle(1, 4, 7, -1, -1, -1, -1, -1);
    m.split[1][1] = sampleShuffle(-1, -1, -1, 2, 5, -1, -1, -1);
    m.split[1][2] = sampleShuffle(-1, -1, -1, -1, -1, 0, 3, 6);
    m.split[2][0] = sampleShuffle(2, 5, -1, -1, -1, -1, -1, -1);
    m.split[2][1] = sampleShuffle(-1, -1, 0, 3, 6, -1, -1, -1);
    m.split[2][2] = sampleShuffle(-1, -1, -1, -1, -1, 1, 4, 7);
    m.join[0][0] = sampleShuffle(0, -1, -1, 1, -1, -1, 2, -1);
    m.join[0][1] = sampleShuffle(-1, 0, -1, -1, 1, -1, -1, 2);
    m.join[0][2] = sampleShuffle(-1, -1, 0, -1, -1, 1, -1, -1);
    m.join[1][0] = sampleShuffle(-1, 3, -1, -1, 4, -1, -1, 5);
    m.join[1][1] = sampleShuffle(-1, -1, 3, -1, -1, 4, -1, -1);
    m.join[1][2] = sampleShuffle(2, -1, -1, 3, -1, -1, 4, -1);
    m.join[2][0] = sampleShuffle(-1, -1, 6, -1, -1, 7, -1, -1);
    m.join[2][1] = sampleShuffle(5, -1, -1, 6, -1, -1, 7, -1);
    m.join[2][2] = sampleShuffle(-1, 5, -1, -1, 6, -1, -1, 7);
    return m;
}

}  // namespace

__attribute__((target("avx2"))) void EightBitLutApplier::applyRowAvx2(const uint16_t* in, uint16_t* out,
                                                                       uint32_t width) const {
    static const Interleaving moves = makeInterleaving();
    const __m256i top = _mm256_set1_epi32(255), last = _mm256_set1_epi32(kGrid - 2);
    const __m256i s1 = _mm256_set1_epi32(1), s17 = _mm256_set1_epi32(kGrid), s289 = _mm256_set1_epi32(kGrid * kGrid);
    const __m256i white = _mm256_set1_epi32(1 + kGrid + kGrid * kGrid), code = _mm256_set1_epi32(1023);
    const int* table = reinterpret_cast<const int*>(packed_.data());
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i* from = reinterpret_cast<const __m128i*>(in + 3 * x);
        const __m128i raw[3] = {_mm_loadu_si128(from), _mm_loadu_si128(from + 1), _mm_loadu_si128(from + 2)};
        __m256i v[3];
        for (int k = 0; k < 3; ++k) {
            const __m128i channel = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(raw[0], moves.split[k][0]), _mm_shuffle_epi8(raw[1], moves.split[k][1])),
                _mm_shuffle_epi8(raw[2], moves.split[k][2]));
            v[k] = _mm256_min_epi32(_mm256_cvtepu16_epi32(channel), top);
        }
        // Cell i = min(16v div 255, 15) (p div 255 = (p + 1 + (p >> 8)) >> 8
        // for p below 65535) and fraction 16v - 255i.
        __m256i cell[3], f[3];
        for (int k = 0; k < 3; ++k) {
            const __m256i p = _mm256_slli_epi32(v[k], 4);
            const __m256i q = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_add_epi32(p, s1), _mm256_srli_epi32(p, 8)), 8);
            cell[k] = _mm256_min_epi32(q, last);
            f[k] = _mm256_sub_epi32(p, _mm256_sub_epi32(_mm256_slli_epi32(cell[k], 8), cell[k]));
        }
        const __m256i base = _mm256_add_epi32(
            cell[0], _mm256_add_epi32(_mm256_mullo_epi32(cell[1], s17), _mm256_mullo_epi32(cell[2], s289)));
        __m256i f1 = f[0], f2 = f[1], f3 = f[2], t1 = s1, t2 = s17, t3 = s289;
        orderPair(f1, t1, f2, t2);
        orderPair(f2, t2, f3, t3);
        orderPair(f1, t1, f2, t2);
        const __m256i i1 = _mm256_add_epi32(base, t1), i2 = _mm256_add_epi32(i1, t2);
        const __m256i e[4] = {_mm256_i32gather_epi32(table, base, 4), _mm256_i32gather_epi32(table, i1, 4),
                              _mm256_i32gather_epi32(table, i2, 4),
                              _mm256_i32gather_epi32(table, _mm256_add_epi32(base, white), 4)};
        const __m256i w[4] = {_mm256_sub_epi32(top, f1), _mm256_sub_epi32(f1, f2), _mm256_sub_epi32(f2, f3), f3};
        __m128i samples[3];
        for (int k = 0; k < 3; ++k) {
            __m256i n = _mm256_setzero_si256();
            for (int c = 0; c < 4; ++c) {
                const __m256i codeK = _mm256_and_si256(_mm256_srli_epi32(e[c], 10 * k), code);
                n = _mm256_add_epi32(n, _mm256_mullo_epi32(w[c], codeK));
            }
            const __m256i wide = samplesOf(n);  // 0..65535
            samples[k] = _mm_packus_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
        }
        __m128i* to = reinterpret_cast<__m128i*>(out + 3 * x);
        for (int j = 0; j < 3; ++j)
            _mm_storeu_si128(to + j, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(samples[0], moves.join[j][0]),
                                                               _mm_shuffle_epi8(samples[1], moves.join[j][1])),
                                                  _mm_shuffle_epi8(samples[2], moves.join[j][2])));
    }
    applyRowPlain(in + 3 * x, out + 3 * x, width - x);
}

#endif

}  // namespace lumivex::tool
