#include "lut/srgb_decode_block.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace lumivex {
namespace {

// Four table entries by ordinary loads: hardware gathers are slow on many x86 cores.
LUMIVEX_TARGET_AVX2_FMA __attribute__((always_inline)) inline __m256d lookup4(const double* table, __m256i index) {
    alignas(32) long long i[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), index);
    return _mm256_set_pd(table[i[3]], table[i[2]], table[i[1]], table[i[0]]);
}

}  // namespace

// powerByTable and the rounding guard of srgbToLinearIfCertain, step for step,
// in four lanes of double precision, the linear branch beside it. Lanes
// beyond the table's range or near a rounding boundary take the scalar form.
LUMIVEX_TARGET_AVX2_FMA void srgbToLinearBlockAvx2Fma(const DecodeTables& t, const float* in, float* out, int n) {
    using namespace decode_detail;
    const __m256d kLinearEdge = _mm256_set1_pd(0.04045);
    const __m256d kScale = _mm256_set1_pd(0.9478672985781991);
    const __m256d kOffset = _mm256_set1_pd(0.05213270142180095);
    const __m256d kLarge = _mm256_set1_pd(kLargeBase);
    const __m256i kMantissa = _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll);
    const __m256i kOneBits = _mm256_set1_epi64x(0x3FF0000000000000ll);
    const __m256i kIndexMask = _mm256_set1_epi64x(255);
    const __m256i kExponentBias = _mm256_set1_epi64x(1023);
    const __m256d kShift = _mm256_set1_pd(0x1.8p52);  // 1.5 x 2^52
    const __m256i kShiftBits = _mm256_castpd_si256(kShift);
    const __m256d kOne = _mm256_set1_pd(1.0);
    const __m256i kDropped = _mm256_set1_epi64x(static_cast<long long>(kFloatDropped));
    const __m256i kHalfway = _mm256_set1_epi64x(static_cast<long long>(kFloatHalfway));
    const __m256i kMargin = _mm256_set1_epi64x(static_cast<long long>(kTrustMargin));
    int k = 0;
#pragma GCC unroll 2
    for (; k + 4 <= n; k += 4) {
        const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(in + k));
        const __m256d u = _mm256_fmadd_pd(x, kScale, kOffset);
        // Lanes the table decides: x > 0.04045 and u < 2^40 (false for NaN).
        const __m256d inRange =
            _mm256_and_pd(_mm256_cmp_pd(x, kLinearEdge, _CMP_GT_OQ), _mm256_cmp_pd(u, kLarge, _CMP_LT_OQ));
        const __m256i bits = _mm256_castpd_si256(u);
        const __m256i exponent = _mm256_sub_epi64(_mm256_srli_epi64(bits, 52), kExponentBias);
        // A small integer as a double: added into the mantissa of 1.5 x 2^52.
        const __m256d exponentD =
            _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(kShiftBits, exponent)), kShift);
        const __m256i index = _mm256_and_si256(_mm256_srli_epi64(bits, 44), kIndexMask);
        const __m256d m = _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, kMantissa), kOneBits));
        const __m256d inverseCentre = lookup4(t.inverseCentre, index);
        const __m256d log2Centre = lookup4(t.log2Centre, index);
        const __m256d r = _mm256_fmsub_pd(m, inverseCentre, kOne);
        const __m256d r2 = _mm256_mul_pd(r, r);
        const __m256d series = _mm256_add_pd(
            _mm256_sub_pd(r, _mm256_mul_pd(_mm256_set1_pd(0.5), r2)),
            _mm256_mul_pd(_mm256_mul_pd(r2, r),
                          _mm256_sub_pd(_mm256_set1_pd(0.3333333333333333), _mm256_mul_pd(_mm256_set1_pd(0.25), r))));
        const __m256d log2u =
            _mm256_add_pd(_mm256_add_pd(exponentD, log2Centre), _mm256_mul_pd(series, _mm256_set1_pd(kInvLn2)));
        const __m256d e = _mm256_mul_pd(_mm256_set1_pd(2.4), log2u);
        const __m256d shifted = _mm256_add_pd(_mm256_mul_pd(e, _mm256_set1_pd(256.0)), kShift);
        const __m256d whole = _mm256_sub_pd(shifted, kShift);
        const __m256i wholeBits = _mm256_sub_epi64(_mm256_castpd_si256(shifted), kShiftBits);  // n as an integer
        const __m256d z =
            _mm256_mul_pd(_mm256_sub_pd(e, _mm256_mul_pd(whole, _mm256_set1_pd(1.0 / 256.0))), _mm256_set1_pd(kLn2));
        const __m256d z2 = _mm256_mul_pd(z, z);
        const __m256d q = _mm256_add_pd(
            _mm256_add_pd(kOne, z),
            _mm256_mul_pd(z2, _mm256_add_pd(_mm256_set1_pd(0.5), _mm256_mul_pd(z, _mm256_set1_pd(0.16666666666666666)))));
        const __m256d step = lookup4(t.exp2Step, _mm256_and_si256(wholeBits, kIndexMask));
        const __m256d scaled = _mm256_mul_pd(step, q);
        // 2^(n >> 8) into the exponent: the arithmetic shift of n, moved up by 52.
        const __m256i high = _mm256_sub_epi64(_mm256_srli_epi64(_mm256_add_epi64(wholeBits, _mm256_set1_epi64x(1ll << 40)), 8),
                                              _mm256_set1_epi64x(1ll << 32));
        const __m256i yBits = _mm256_add_epi64(_mm256_castpd_si256(scaled), _mm256_slli_epi64(high, 52));
        const __m256i dropped = _mm256_and_si256(yBits, kDropped);
        // |dropped - halfway| < 2^29: the low 32-bit half of each lane holds it.
        const __m256i distance =
            _mm256_and_si256(_mm256_abs_epi32(_mm256_sub_epi64(dropped, kHalfway)), _mm256_set1_epi64x(0xFFFFFFFFll));
        const __m256i nearBoundary = _mm256_cmpgt_epi64(kMargin, distance);
        // The linear branch (x <= 0.04045, NaN included) in the same lanes.
        const __m256d onLinear = _mm256_cmp_pd(x, kLinearEdge, _CMP_NGT_UQ);
        const __m256d linearPart = _mm256_mul_pd(x, _mm256_set1_pd(0.07739938080495357));
        const __m128 result =
            _mm256_cvtpd_ps(_mm256_blendv_pd(_mm256_castsi256_pd(yBits), linearPart, onLinear));
        const int trusted = _mm256_movemask_pd(onLinear) |
                            (_mm256_movemask_pd(inRange) & ~_mm256_movemask_pd(_mm256_castsi256_pd(nearBoundary)));
        _mm_storeu_ps(out + k, result);
        if (trusted != 0xF) {
            for (int lane = 0; lane < 4; ++lane) {
                if (!(trusted & (1 << lane))) out[k + lane] = srgbToLinearByTable(t, in[k + lane]);
            }
        }
    }
    for (; k < n; ++k) out[k] = srgbToLinearByTable(t, in[k]);
}

}  // namespace lumivex

#endif
