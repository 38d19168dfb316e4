// Linear light to a 10-bit sRGB code by table. quantiseCode(linearToSrgb(v))
// never decreases as v grows, so it is fixed by the 1,023 smallest floats at
// which each code begins. Those thresholds are found once per process with the
// platform's own pow, by search over float bit patterns; a code is then a
// bucket lookup on the top bits of v plus one or two compares.
#pragma once

#include <bit>
#include <cstdint>

namespace lumivex {

struct EncodeTable {
    uint32_t threshold[1026];  // [c]: bit pattern of the smallest float with code >= c; [1024], [1025] past all
    uint16_t bucketCode[4096];  // code of the first float of each bucket of bit patterns
    uint32_t firstBucket;       // bucket of threshold[1]; below it every code is 0
    uint32_t bucketCount;
    uint32_t bucketShift;       // a bucket holds the patterns with the same bits >> bucketShift
    uint32_t maxBucketSteps;    // the most codes a pattern lies above its bucket's bucketCode
};

// The plain form: quantiseCode(linearToSrgb(v)).
uint32_t encodeLinearPlain(float v);

// Fills the table from the plain form. Returns false if the buckets do not
// fit, which the transfer function rules out; the encode by table is then unusable.
bool buildEncodeTable(EncodeTable& table);

inline constexpr uint32_t kEncodeOneBits = 0x3F800000u;  // 1.0f: from here up every code is 1023

// Equals encodeLinearPlain(v) for every float v, NaNs included.
inline uint32_t encodeLinear(const EncodeTable& table, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    // 1.0 up to +inf: 1023. Positive NaNs and everything with the sign bit
    // (negatives, -0, negative NaNs): 0.
    if (bits >= kEncodeOneBits) return bits <= 0x7F800000u ? 1023u : 0u;
    const uint32_t bucket = bits >> table.bucketShift;
    if (bucket < table.firstBucket) return 0u;
    uint32_t code = table.bucketCode[bucket - table.firstBucket];
    while (bits >= table.threshold[code + 1]) ++code;
    return code;
}

}  // namespace lumivex
