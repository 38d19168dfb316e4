// encodeLinear on eight lanes with AVX2, without branches: the bucket's code
// and the two thresholds above it by gathers, two unsigned compares, and the
// values from 1.0 up, negatives and NaNs by masks. Equal to encodeLinear lane
// by lane for every float.
#pragma once

#include "lut/encode_table.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "common/fast_variant.h"

namespace lumivex {

LUMIVEX_TARGET_FAST __attribute__((always_inline)) inline __m256i encodeLinear8(const EncodeTable& table, __m256 v) {
    const __m256i bits = _mm256_castps_si256(v);
    // Every pattern from 1.0f up (negatives included, as unsigned) is moved
    // to just below 1.0f, so that its bucket is in the table; its code is
    // replaced at the end.
    const __m256i below = _mm256_min_epu32(bits, _mm256_set1_epi32(static_cast<int>(kEncodeOneBits - 1)));
    const __m256i bucket = _mm256_srl_epi32(below, _mm_cvtsi32_si128(static_cast<int>(table.bucketShift)));
    // Buckets below the first take slot 0, whose code 0 and thresholds above
    // them keep the code at 0.
    const __m256i slot = _mm256_max_epi32(
        _mm256_sub_epi32(bucket, _mm256_set1_epi32(static_cast<int>(table.firstBucket))), _mm256_setzero_si256());
    // 16-bit codes, read as 32 bits at two-byte steps (the last one reads the
    // two bytes after the array, inside the table) and masked.
    const __m256i first = _mm256_and_si256(
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(table.bucketCode), slot, 2), _mm256_set1_epi32(0xFFFF));
    const int* threshold = reinterpret_cast<const int*>(table.threshold);
    const __m256i next = _mm256_i32gather_epi32(threshold + 1, first, 4);
    const __m256i after = _mm256_i32gather_epi32(threshold + 2, first, 4);
    // below >= threshold, unsigned (the thresholds past all are 0xFFFFFFFF): all ones where true.
    const __m256i reachesNext = _mm256_cmpeq_epi32(_mm256_max_epu32(below, next), below);
    const __m256i reachesAfter = _mm256_cmpeq_epi32(_mm256_max_epu32(below, after), below);
    const __m256i code = _mm256_sub_epi32(_mm256_sub_epi32(first, reachesNext), reachesAfter);
    // Patterns below 1.0f keep the table's code; 1.0f to +inf give 1023; the
    // rest (sign bit set, positive NaNs) give 0.
    const __m256i inTable = _mm256_cmpeq_epi32(below, bits);
    const __m256i saturated = _mm256_and_si256(_mm256_cmpgt_epi32(bits, _mm256_set1_epi32(static_cast<int>(kEncodeOneBits - 1))),
                                               _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7F800001), bits));
    return _mm256_or_si256(_mm256_and_si256(inTable, code), _mm256_and_si256(saturated, _mm256_set1_epi32(1023)));
}

}  // namespace lumivex
#endif
