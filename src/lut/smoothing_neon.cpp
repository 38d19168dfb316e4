#include "lut/smoothing.h"

#if defined(__aarch64__)
#include <arm_neon.h>

#include "lut/smoothing_blocks.h"

namespace lumivex {

using namespace smoothing_detail;

namespace {

// 4 codes per vector, 8 vectors per block.
constexpr size_t kNeonVectors = 8;
constexpr size_t kNeonBlock = 4 * kNeonVectors;

// A doubling multiply-high, (2 s m) >> 32, divides by 5 in one instruction:
// 5 * 429496730 = 2^31 + 2, so 2 s m / 2^32 = s/5 + 2s / (5 * 2^31), and
// the extra term is below 1/5 for every s < 2^30. No lane saturates: s is at
// most 5115.
constexpr int32_t kNeonFifthMultiplier = 429496730;

// The NEON loop for kFixedSteps steps, known when it compiles (one and two
// are the engine's), or for `steps` when kFixedSteps is 0.
template <int kFixedSteps>
inline void blendCodesNeon(const unsigned char* t, unsigned char* o, size_t codes, int runtimeSteps) {
    const int steps = kFixedSteps > 0 ? kFixedSteps : runtimeSteps;
    size_t i = 0;
    for (; i + kNeonBlock <= codes; i += kNeonBlock) {
        unsigned char* ob = o + 4 * i;
        const unsigned char* tb = t + 4 * i;
        uint32x4_t ov[kNeonVectors];
        uint32x4_t tv[kNeonVectors];
        uint32x4_t all[kNeonVectors];
#pragma GCC unroll 8
        for (size_t k = 0; k < kNeonVectors; ++k) {
            ov[k] = vreinterpretq_u32_u8(vld1q_u8(ob + 16 * k));
            tv[k] = vreinterpretq_u32_u8(vld1q_u8(tb + 16 * k));
            all[k] = vorrq_u32(ov[k], tv[k]);
        }
        // The largest of the eight, as a tree rather than a chain, so the
        // guard is known early.
#pragma GCC unroll 4
        for (size_t k = 0; k < kNeonVectors / 2; ++k) all[k] = vmaxq_u32(all[k], all[k + 4]);
        all[0] = vmaxq_u32(vmaxq_u32(all[0], all[2]), vmaxq_u32(all[1], all[3]));
        if (vmaxvq_u32(all[0]) > kTenBitMax) {
            smoothCodes(tb, ob, kNeonBlock, steps);
            continue;
        }
#pragma GCC unroll 2
        for (int step = 0; step < steps; ++step) {
#pragma GCC unroll 8
            for (size_t k = 0; k < kNeonVectors; ++k) {
                const uint32x4_t weighted = vmlaq_n_u32(tv[k], ov[k], 4);
                const int32x4_t fifth = vqdmulhq_n_s32(vreinterpretq_s32_u32(weighted), kNeonFifthMultiplier);
                ov[k] = vreinterpretq_u32_s32(fifth);
            }
        }
#pragma GCC unroll 8
        for (size_t k = 0; k < kNeonVectors; ++k) vst1q_u8(ob + 16 * k, vreinterpretq_u8_u32(ov[k]));
    }
    smoothCodes(t + 4 * i, o + 4 * i, codes - i, steps);
}

}  // namespace

void blendEntriesNeon(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps) {
    const auto* t = reinterpret_cast<const unsigned char*>(targetLut);
    auto* o = reinterpret_cast<unsigned char*>(outputLut);
    const size_t codes = codesOf(entries);
    withStepCount(steps, [&](auto fixed) { blendCodesNeon<decltype(fixed)::value>(t, o, codes, steps); });
}

}  // namespace lumivex

#endif
