// The AVX2 form of EightBitLutApplier: eight pixels at a time, the same
// integers as the plain form.
#include "lut/eight_bit_tetrahedral.h"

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

}  // namespace

__attribute__((target("avx2"))) bool EightBitLutApplier::applyRowAvx2(const uint16_t* in, uint16_t* out,
                                                                       uint32_t width) const {
    if (!__builtin_cpu_supports("avx2")) return false;
    const __m256i lane = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
    const __m256i low16 = _mm256_set1_epi32(0xffff), top = _mm256_set1_epi32(255), last = _mm256_set1_epi32(kGrid - 2);
    const __m256i s1 = _mm256_set1_epi32(1), s17 = _mm256_set1_epi32(kGrid), s289 = _mm256_set1_epi32(kGrid * kGrid);
    const __m256i white = _mm256_set1_epi32(1 + kGrid + kGrid * kGrid), code = _mm256_set1_epi32(1023);
    const int* table = reinterpret_cast<const int*>(packed_.data());
    uint32_t x = 0;
    // The gathers read each sample as 32 bits, the sample after it too: the
    // last pixel is left to the plain form, so nothing past the row is read.
    for (; x + 8 < width; x += 8) {
        __m256i v[3];
        for (int k = 0; k < 3; ++k) {
            const __m256i raw =
                _mm256_i32gather_epi32(reinterpret_cast<const int*>(in + 3 * x + k), lane, 2);
            v[k] = _mm256_min_epi32(_mm256_and_si256(raw, low16), top);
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
        alignas(32) uint32_t samples[3][8];
        for (int k = 0; k < 3; ++k) {
            __m256i n = _mm256_setzero_si256();
            for (int c = 0; c < 4; ++c) {
                const __m256i codeK = _mm256_and_si256(_mm256_srli_epi32(e[c], 10 * k), code);
                n = _mm256_add_epi32(n, _mm256_mullo_epi32(w[c], codeK));
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(samples[k]), samplesOf(n));
        }
        uint16_t* o = out + 3 * x;
        for (int j = 0; j < 8; ++j) {
            o[3 * j] = static_cast<uint16_t>(samples[0][j]);
            o[3 * j + 1] = static_cast<uint16_t>(samples[1][j]);
            o[3 * j + 2] = static_cast<uint16_t>(samples[2][j]);
        }
    }
    applyRowPlain(in + 3 * x, out + 3 * x, width - x);
    return true;
}

#else

bool EightBitLutApplier::applyRowAvx2(const uint16_t*, uint16_t*, uint32_t) const { return false; }

#endif

}  // namespace lumivex::tool
