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

#include "common/fast_variant.h"
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace lumivex {

void srgbToLinearBlock(const DecodeTables& tables, const float* in, float* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = srgbToLinearFast(tables, in[k]);
}

#if defined(__x86_64__)

// Four table entries by ordinary loads: hardware gathers are slow on many x86 cores.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d lookup4(const double* table, __m256i index) {
    alignas(32) long long i[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), index);
    return _mm256_set_pd(table[i[3]], table[i[2]], table[i[1]], table[i[0]]);
}

// powerByTable and the rounding guard of srgbToLinearByTable, step for step,
// in four lanes of double precision, the linear branch beside it. Lanes
// beyond the table's range or near a rounding boundary take the scalar form.
__attribute__((target("avx2,fma"))) void srgbToLinearBlockAvx2(const DecodeTables& t, const float* in, float* out,
                                                                int n) {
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
                if (!(trusted & (1 << lane))) out[k + lane] = srgbToLinearFast(t, in[k + lane]);
            }
        }
    }
    for (; k < n; ++k) out[k] = srgbToLinearFast(t, in[k]);
}

// Eight table entries by ordinary loads, as lookup4: faster here than gathers.
LUMIVEX_TARGET_WIDE __attribute__((always_inline)) inline __m512d lookup8(const double* table, __m512i index) {
    alignas(64) long long i[8];
    _mm512_store_si512(i, index);
    return _mm512_setr_pd(table[i[0]], table[i[1]], table[i[2]], table[i[3]], table[i[4]], table[i[5]], table[i[6]],
                          table[i[7]]);
}

// The same with AVX-512, eight lanes of double precision, lane choices by
// masks. The log2 is powerByTable's, step for step; the power of two is
// computed without its table (see below), so the last bits of a lane's double
// may differ from powerByTable's, while the rounding guard holds alike: a
// trusted lane rounds to srgbToLinear's float.
LUMIVEX_TARGET_WIDE void srgbToLinearBlockAvx512(const DecodeTables& t, const float* in, float* out, int n) {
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
                if (!(trusted & (1u << lane))) out[k + lane] = srgbToLinearFast(t, in[k + lane]);
            }
        }
    }
    for (; k < n; ++k) out[k] = srgbToLinearFast(t, in[k]);
}

#endif

#if defined(__aarch64__)

namespace {

// Two table entries by ordinary loads.
inline float64x2_t lookup2(const double* table, uint64x2_t index) {
    const float64x2_t low = vld1q_dup_f64(table + vgetq_lane_u64(index, 0));
    return vld1q_lane_f64(table + vgetq_lane_u64(index, 1), low, 1);
}

}  // namespace

// powerByTable and the rounding guard of srgbToLinearByTable, step for step,
// in the two double lanes of NEON, the linear branch beside it. Lanes beyond
// the table's range or near a rounding boundary take the scalar form.
void srgbToLinearBlockNeon(const DecodeTables& t, const float* in, float* out, int n) {
    using namespace decode_detail;
    const float64x2_t linearEdge = vdupq_n_f64(0.04045);
    const float64x2_t large = vdupq_n_f64(kLargeBase);
    const float64x2_t shift = vdupq_n_f64(0x1.8p52);  // 1.5 x 2^52
    const uint64x2_t byteMask = vdupq_n_u64(255);
    const uint64x2_t droppedMask = vdupq_n_u64(kFloatDropped);
    const uint64x2_t halfway = vdupq_n_u64(kFloatHalfway);
    const uint64x2_t margin = vdupq_n_u64(kTrustMargin);
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        const float64x2_t x = vcvt_f64_f32(vld1_f32(in + k));
        const float64x2_t u = vfmaq_f64(vdupq_n_f64(0.05213270142180095), x, vdupq_n_f64(0.9478672985781991));
        // Lanes the table decides: x > 0.04045 and u < 2^40 (false for NaN).
        const uint64x2_t inRange = vandq_u64(vcgtq_f64(x, linearEdge), vcltq_f64(u, large));
        const uint64x2_t bits = vreinterpretq_u64_f64(u);
        const int64x2_t exponent = vsubq_s64(vreinterpretq_s64_u64(vshrq_n_u64(bits, 52)), vdupq_n_s64(1023));
        const uint64x2_t index = vandq_u64(vshrq_n_u64(bits, 44), byteMask);
        const float64x2_t m = vreinterpretq_f64_u64(
            vorrq_u64(vandq_u64(bits, vdupq_n_u64(0x000FFFFFFFFFFFFFull)), vdupq_n_u64(0x3FF0000000000000ull)));
        const float64x2_t r = vfmaq_f64(vdupq_n_f64(-1.0), m, lookup2(t.inverseCentre, index));
        const float64x2_t r2 = vmulq_f64(r, r);
        const float64x2_t series =
            vaddq_f64(vsubq_f64(r, vmulq_f64(vdupq_n_f64(0.5), r2)),
                      vmulq_f64(vmulq_f64(r2, r), vsubq_f64(vdupq_n_f64(0.3333333333333333), vmulq_f64(vdupq_n_f64(0.25), r))));
        const float64x2_t log2u = vaddq_f64(vaddq_f64(vcvtq_f64_s64(exponent), lookup2(t.log2Centre, index)),
                                            vmulq_f64(series, vdupq_n_f64(kInvLn2)));
        const float64x2_t e = vmulq_f64(vdupq_n_f64(2.4), log2u);
        const float64x2_t whole = vsubq_f64(vaddq_f64(vmulq_f64(e, vdupq_n_f64(256.0)), shift), shift);
        const float64x2_t z = vmulq_f64(vsubq_f64(e, vmulq_f64(whole, vdupq_n_f64(1.0 / 256.0))), vdupq_n_f64(kLn2));
        const float64x2_t z2 = vmulq_f64(z, z);
        const float64x2_t q = vaddq_f64(vaddq_f64(vdupq_n_f64(1.0), z),
                                        vmulq_f64(z2, vaddq_f64(vdupq_n_f64(0.5), vmulq_f64(z, vdupq_n_f64(0.16666666666666666)))));
        // A whole number as an integer; outside the table's lanes the value is
        // whatever the conversion gives, and those lanes are not used.
        const int64x2_t n64 = vcvtq_s64_f64(whole);
        const float64x2_t scaled =
            vmulq_f64(lookup2(t.exp2Step, vandq_u64(vreinterpretq_u64_s64(n64), byteMask)), q);
        // 2^(n >> 8) into the exponent: the arithmetic shift of n, moved up by 52.
        const uint64x2_t yBits = vaddq_u64(vreinterpretq_u64_f64(scaled),
                                           vshlq_n_u64(vreinterpretq_u64_s64(vshrq_n_s64(n64, 8)), 52));
        const uint64x2_t dropped = vandq_u64(yBits, droppedMask);
        const uint64x2_t distance =
            vbslq_u64(vcgtq_u64(dropped, halfway), vsubq_u64(dropped, halfway), vsubq_u64(halfway, dropped));
        const uint64x2_t trustedTable = vandq_u64(inRange, vcgeq_u64(distance, margin));
        // The linear branch (x <= 0.04045, NaN included) in the same lanes.
        const uint64x2_t onLinear = vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(vcgtq_f64(x, linearEdge))));
        const float64x2_t linearPart = vmulq_f64(x, vdupq_n_f64(0.07739938080495357));
        const float64x2_t result = vbslq_f64(onLinear, linearPart, vreinterpretq_f64_u64(yBits));
        vst1_f32(out + k, vcvt_f32_f64(result));
        const uint64x2_t trusted = vorrq_u64(onLinear, trustedTable);
        if (vgetq_lane_u64(trusted, 0) == 0) out[k] = srgbToLinearFast(t, in[k]);
        if (vgetq_lane_u64(trusted, 1) == 0) out[k + 1] = srgbToLinearFast(t, in[k + 1]);
    }
    for (; k < n; ++k) out[k] = srgbToLinearFast(t, in[k]);
}

#endif

}  // namespace lumivex
