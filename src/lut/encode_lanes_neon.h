// encodeLinear in four NEON lanes, for the encode block and the target encode
// under a matrix (arm64 only).
#pragma once

#if defined(__aarch64__)
#include <arm_neon.h>

#include <cstdint>

#include "lut/encode_table.h"

namespace lumivex::encode_lanes {

// The encode table's fields, read once and held in registers.
struct EncodeLanes {
    int32x4_t minusShift;      // a right shift by bucketShift, as vshlq takes it
    uint32x4_t firstBucket;
    uint32x4_t lastIndex;      // bucketCount - 1: the bucket of 1.0, whose code is 1023
    uint32x4_t oneBits;        // kEncodeOneBits
    uint32x4_t infinityBits;   // +inf
    uint32x4_t topCode;        // 1023
    const uint16_t* bucketCode;
    const uint32_t* nextThreshold;  // threshold + 1: [c] is where code c + 1 begins
    bool twoStepsAtMost;            // encodeTwoSteps4 applies
};

inline EncodeLanes encodeLanes(const EncodeTable& t) {
    return {vdupq_n_s32(-static_cast<int32_t>(t.bucketShift)),
            vdupq_n_u32(t.firstBucket),
            vdupq_n_u32(t.bucketCount - 1),
            vdupq_n_u32(kEncodeOneBits),
            vdupq_n_u32(0x7F800000u),
            vdupq_n_u32(1023u),
            t.bucketCode,
            t.threshold + 1,
            t.maxBucketSteps <= 2 && t.bucketCode[0] == 0};
}

// For any table. Lanes from 1.0 up (with +inf 1023; NaNs and negatives 0)
// and lanes below the first bucket (0) are set at the end; they search from
// bucket 0 with a pattern of 0, which no threshold past code 0 is at or
// below, so they never step. The others step up from their bucket's code
// while their pattern reaches the next threshold, all four together until
// none steps: each lane takes the scalar loop's steps.
inline uint32x4_t encodeSearching4(const EncodeLanes& e, float32x4_t v) {
    const uint32x4_t bits = vreinterpretq_u32_f32(v);
    const uint32x4_t fromOne = vcgeq_u32(bits, e.oneBits);
    const uint32x4_t bucket = vshlq_u32(bits, e.minusShift);
    const uint32x4_t direct = vorrq_u32(fromOne, vcltq_u32(bucket, e.firstBucket));
    const uint32x4_t index = vbicq_u32(vsubq_u32(bucket, e.firstBucket), direct);
    const uint32x4_t search = vbicq_u32(bits, direct);
    uint32x4_t code = {e.bucketCode[vgetq_lane_u32(index, 0)], e.bucketCode[vgetq_lane_u32(index, 1)],
                       e.bucketCode[vgetq_lane_u32(index, 2)], e.bucketCode[vgetq_lane_u32(index, 3)]};
    for (;;) {
        const uint32x4_t next = {e.nextThreshold[vgetq_lane_u32(code, 0)], e.nextThreshold[vgetq_lane_u32(code, 1)],
                                 e.nextThreshold[vgetq_lane_u32(code, 2)], e.nextThreshold[vgetq_lane_u32(code, 3)]};
        const uint32x4_t step = vcgeq_u32(search, next);  // all ones: one code up
        if (vmaxvq_u32(step) == 0) break;
        code = vsubq_u32(code, step);
    }
    const uint32x4_t directCode = vandq_u32(vandq_u32(fromOne, vcleq_u32(bits, e.infinityBits)), e.topCode);
    return vbslq_u32(direct, directCode, code);
}

// For a table whose buckets hold at most two thresholds past their first
// pattern and whose first bucket begins with code 0 (twoStepsAtMost), with no
// loop: a lane's code is its bucket's code c plus one for each of
// threshold[c + 1] and threshold[c + 2] it reaches, both fetched by one
// 8-byte load. The bucket index is limited to 0 from below (patterns under
// the first bucket: code 0, which they never step from, as they lie below
// threshold[1]) and to the bucket of 1.0 from above, whose code is 1023 (its
// two next thresholds lie past every pattern but 0xFFFFFFFF), so every
// pattern from 1.0 to +inf gets 1023; NaNs and everything with the sign bit
// (above +inf as unsigned) end as 0. Written in assembly: the compiler's own
// gathers widened the 16-bit codes and each index once more.
inline uint32x4_t encodeTwoSteps4(const EncodeLanes& e, float32x4_t v) {
    uint32x4_t code;
    uint32x4_t t0;
    uint32x4_t t1;
    uint32x4_t t2;
    uint64_t x0;
    uint64_t x1;
    uint64_t x2;
    uint64_t x3;
    asm("ushl   %[t0].4s, %[v].4s, %[shift].4s\n\t"  // the bucket
        "uqsub  %[t0].4s, %[t0].4s, %[first].4s\n\t"
        "umin   %[t0].4s, %[t0].4s, %[last].4s\n\t"
        "fmov   %[x0], %d[t0]\n\t"  // lanes 0 and 1
        "mov    %[x1], %[t0].d[1]\n\t"  // lanes 2 and 3
        "lsr    %[x2], %[x0], #32\n\t"
        "lsr    %[x3], %[x1], #32\n\t"
        "ldrh   %w[x0], [%[bucketCode], %w[x0], uxtw #1]\n\t"
        "ldrh   %w[x1], [%[bucketCode], %w[x1], uxtw #1]\n\t"
        "ldrh   %w[x2], [%[bucketCode], %[x2], lsl #1]\n\t"
        "ldrh   %w[x3], [%[bucketCode], %[x3], lsl #1]\n\t"
        "fmov   %s[code], %w[x0]\n\t"
        "ins    %[code].s[1], %w[x2]\n\t"
        "ins    %[code].s[2], %w[x1]\n\t"
        "ins    %[code].s[3], %w[x3]\n\t"
        "add    %[x0], %[next], %w[x0], uxtw #2\n\t"
        "add    %[x1], %[next], %w[x1], uxtw #2\n\t"
        "add    %[x2], %[next], %w[x2], uxtw #2\n\t"
        "add    %[x3], %[next], %w[x3], uxtw #2\n\t"
        "ldr    %d[t0], [%[x0]]\n\t"  // threshold[c + 1], threshold[c + 2]
        "ld1    {%[t0].d}[1], [%[x2]]\n\t"
        "ldr    %d[t1], [%[x1]]\n\t"
        "ld1    {%[t1].d}[1], [%[x3]]\n\t"
        "uzp1   %[t2].4s, %[t0].4s, %[t1].4s\n\t"
        "uzp2   %[t0].4s, %[t0].4s, %[t1].4s\n\t"
        "cmhs   %[t2].4s, %[v].4s, %[t2].4s\n\t"  // all ones: one code up
        "cmhs   %[t0].4s, %[v].4s, %[t0].4s\n\t"
        "sub    %[code].4s, %[code].4s, %[t2].4s\n\t"
        "sub    %[code].4s, %[code].4s, %[t0].4s\n\t"
        "cmhs   %[t1].4s, %[infinity].4s, %[v].4s\n\t"
        "and    %[code].16b, %[code].16b, %[t1].16b\n\t"
        : [code] "=&w"(code), [t0] "=&w"(t0), [t1] "=&w"(t1), [t2] "=&w"(t2), [x0] "=&r"(x0), [x1] "=&r"(x1),
          [x2] "=&r"(x2), [x3] "=&r"(x3)
        : [v] "w"(v), [shift] "w"(e.minusShift), [first] "w"(e.firstBucket), [last] "w"(e.lastIndex),
          [infinity] "w"(e.infinityBits), [bucketCode] "r"(e.bucketCode), [next] "r"(e.nextThreshold),
          "m"(*reinterpret_cast<const uint16_t(*)[4096]>(e.bucketCode)),
          "m"(*reinterpret_cast<const uint32_t(*)[1025]>(e.nextThreshold)));
    return code;
}

}  // namespace lumivex::encode_lanes

#endif
