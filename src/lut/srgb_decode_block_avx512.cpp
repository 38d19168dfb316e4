#include "lut/srgb_decode_block.h"

#if defined(__x86_64__)
// GCC 12 warns inside its own AVX-512 intrinsics (their undefined first
// operand) wherever they are inlined; the warning is about the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

namespace lumivex {
namespace {

// Eight table entries by ordinary loads: faster here than hardware gathers.
LUMIVEX_TARGET_AVX512 __attribute__((always_inline)) inline __m512d lookup8(const double* table, __m512i index) {
    alignas(64) long long i[8];
    _mm512_store_si512(i, index);
    return _mm512_setr_pd(table[i[0]], table[i[1]], table[i[2]], table[i[3]], table[i[4]], table[i[5]], table[i[6]],
                          table[i[7]]);
}

}  // namespace

// The decode of srgbToLinearIfCertain in eight lanes of double precision
// with AVX-512, lane choices by masks; untrusted lanes take the scalar form.
// The log2 is powerByTable's, step for step; the power of two is computed
// without its table (see below), so the last bits of a lane's double may
// differ from powerByTable's, while the rounding guard holds alike: a trusted
// lane rounds to srgbToLinear's float.
LUMIVEX_TARGET_AVX512 void srgbToLinearBlockAvx512(const DecodeTables& t, const float* in, float* out, int n) {
    using namespace decode_detail;
    const __m512d kLinearEdge = _mm512_set1_pd(0.04045);
    const __m512d kScale = _mm512_set1_pd(0.9478672985781991);
    const __m512d kOffset = _mm512_set1_pd(0.05213270142180095);
    const __m512d kLarge = _mm512_set1_pd(kLargeBase);
    const __m512i kMantissa = _mm512_set1_epi64(0x000FFFFFFFFFFFFFll);
    const __m512i kOneBits = _mm512_set1_epi64(0x3FF0000000000000ll);
    const __m512i kIndexMask = _mm512_set1_epi64(255);
    const __m512i kExponentBias = _mm512_set1_epi64(1023);
    const __m512d kShift = _mm512_set1_pd(0x1.8p52);  // 1.5 x 2^52
    const __m512i kShiftBits = _mm512_castpd_si512(kShift);
    const __m512d kOne = _mm512_set1_pd(1.0);
    const __m512i kDropped = _mm512_set1_epi64(static_cast<long long>(kFloatDropped));
    const __m512i kHalfway = _mm512_set1_epi64(static_cast<long long>(kFloatHalfway));
    const __m512i kMargin = _mm512_set1_epi64(static_cast<long long>(kTrustMargin));
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m512d x = _mm512_cvtps_pd(_mm256_loadu_ps(in + k));
        const __m512d u = _mm512_fmadd_pd(x, kScale, kOffset);
        // Lanes the table decides: x > 0.04045 and u < 2^40 (false for NaN).
        const __mmask8 inRange =
            _mm512_cmp_pd_mask(x, kLinearEdge, _CMP_GT_OQ) & _mm512_cmp_pd_mask(u, kLarge, _CMP_LT_OQ);
        const __m512i bits = _mm512_castpd_si512(u);
        const __m512i exponent = _mm512_sub_epi64(_mm512_srli_epi64(bits, 52), kExponentBias);
        const __m512d exponentD =
            _mm512_sub_pd(_mm512_castsi512_pd(_mm512_add_epi64(kShiftBits, exponent)), kShift);
        const __m512i index = _mm512_and_si512(_mm512_srli_epi64(bits, 44), kIndexMask);
        const __m512d m = _mm512_castsi512_pd(_mm512_or_si512(_mm512_and_si512(bits, kMantissa), kOneBits));
        const __m512d inverseCentre = lookup8(t.inverseCentre, index);
        const __m512d log2Centre = lookup8(t.log2Centre, index);
        const __m512d r = _mm512_fmsub_pd(m, inverseCentre, kOne);
        const __m512d r2 = _mm512_mul_pd(r, r);
        const __m512d series = _mm512_add_pd(
            _mm512_sub_pd(r, _mm512_mul_pd(_mm512_set1_pd(0.5), r2)),
            _mm512_mul_pd(_mm512_mul_pd(r2, r),
                          _mm512_sub_pd(_mm512_set1_pd(0.3333333333333333), _mm512_mul_pd(_mm512_set1_pd(0.25), r))));
        const __m512d log2u =
            _mm512_add_pd(_mm512_add_pd(exponentD, log2Centre), _mm512_mul_pd(series, _mm512_set1_pd(kInvLn2)));
        const __m512d e = _mm512_mul_pd(_mm512_set1_pd(2.4), log2u);
        // 2^e = 2^n e^z with n = round(e) and |z| <= ln2 / 2, e^z by its
        // series to z^11 (error below 2^-47, well under the log's): a
        // polynomial in place of the third table lookup, which costs more here.
        const __m512d shifted = _mm512_add_pd(e, kShift);
        const __m512d whole = _mm512_sub_pd(shifted, kShift);
        const __m512i wholeBits = _mm512_sub_epi64(_mm512_castpd_si512(shifted), kShiftBits);  // n as an integer
        const __m512d z = _mm512_mul_pd(_mm512_sub_pd(e, whole), _mm512_set1_pd(kLn2));  // e - n is exact
        __m512d power = _mm512_set1_pd(1.0 / 39916800.0);  // 1 / 11!
        power = _mm512_fmadd_pd(power, z, _mm512_set1_pd(1.0 / 3628800.0));
        power = _mm512_fmadd_pd(power, z, _mm512_set1_pd(1.0 / 362880.0));
        power = _mm512_fmadd_pd(power, z, _mm512_set1_pd(1.0 / 40320.0));
        power = _mm512_fmadd_pd(power, z, _mm512_set1_pd(1.0 / 5040.0));
        power = _mm512_fmadd_pd(power, z, _mm512_set1_pd(1.0 / 720.0));
        power = _mm512_fmadd_pd(power, z, _mm512_set1_pd(1.0 / 120.0));
        power = _mm512_fmadd_pd(power, z, _mm512_set1_pd(1.0 / 24.0));
        power = _mm512_fmadd_pd(power, z, _mm512_set1_pd(1.0 / 6.0));
        power = _mm512_fmadd_pd(power, z, _mm512_set1_pd(0.5));
        power = _mm512_fmadd_pd(power, z, kOne);
        power = _mm512_fmadd_pd(power, z, kOne);
        // 2^n into the exponent: in the lanes the table decides, e lies in
        // (-9, 96), so nothing overflows (other lanes are not taken).
        const __m512i yBits = _mm512_add_epi64(_mm512_castpd_si512(power), _mm512_slli_epi64(wholeBits, 52));
        const __m512i distance = _mm512_abs_epi64(_mm512_sub_epi64(_mm512_and_si512(yBits, kDropped), kHalfway));
        const __mmask8 nearBoundary = _mm512_cmplt_epi64_mask(distance, kMargin);
        // The linear branch (x <= 0.04045, NaN included) in the same lanes.
        const __mmask8 onLinear = _mm512_cmp_pd_mask(x, kLinearEdge, _CMP_NGT_UQ);
        const __m512d linearPart = _mm512_mul_pd(x, _mm512_set1_pd(0.07739938080495357));
        const __m256 result = _mm512_cvtpd_ps(_mm512_mask_blend_pd(onLinear, _mm512_castsi512_pd(yBits), linearPart));
        const unsigned trusted =
            static_cast<unsigned>(onLinear) | (static_cast<unsigned>(inRange) & ~static_cast<unsigned>(nearBoundary));
        _mm256_storeu_ps(out + k, result);
        if (trusted != 0xFFu) {
            for (int lane = 0; lane < 8; ++lane) {
                if (!(trusted & (1u << lane))) out[k + lane] = srgbToLinearByTable(t, in[k + lane]);
            }
        }
    }
    for (; k < n; ++k) out[k] = srgbToLinearByTable(t, in[k]);
}

}  // namespace lumivex

#endif
