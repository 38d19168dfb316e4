#include "lut/smoothing.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "common/lut_grid.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace lumivex {

// For codes in 0..1023, trunc(0.8f * o + 0.2f * t) in single precision equals
// floor((4o + t) / 5) exactly; the integer form is also defined for any value
// a host may have left in the table.
uint32_t smoothCode(uint32_t output, uint32_t target) {
    const uint64_t weighted = 4u * static_cast<uint64_t>(output) + target;
    return static_cast<uint32_t>(weighted / 5u);
}

void smoothEntry(LutEntry& output, const LutEntry& target) {
    output.r = smoothCode(output.r, target.r);
    output.g = smoothCode(output.g, target.g);
    output.b = smoothCode(output.b, target.b);
}

void blendOutputLutPlain(const LutEntry targetLut[], LutEntry outputLut[], int steps) {
    blendEntriesPlain(targetLut, outputLut, kLutEntries, steps);
}

void blendEntriesPlain(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps) {
    for (int step = 0; step < steps; ++step) {
        for (int i = 0; i < entries; ++i) smoothEntry(outputLut[i], targetLut[i]);
    }
}

// The vector forms read a table as its 3 x entries u32 codes, one after the
// other, through its bytes.
//
// Within a block whose codes are all 0..1023, s = 4o + t is at most 5115, and
// floor(s / 5) = (s * 0x3334) >> 16: 5 * 0x3334 = 2^16 + 4, so
// s * 0x3334 / 2^16 = s/5 + 4s / (5 * 2^16). For s < 2^14 the extra term is
// below 1/5, and s/5 lies at least 1/5 below the next whole number, so the
// floor is the same. On x86 that is one 16-bit multiply-high.
namespace {

static_assert(sizeof(LutEntry) == 3 * sizeof(uint32_t), "a LUT is its codes one after the other");

constexpr uint32_t kTenBitMax = 1023;
constexpr uint32_t kFifthMultiplier = 0x3334;

// Calls blend with the step count as a constant when it is one of the
// engine's (one or two), so that the vector loops compile for it, and as 0
// (read at run time) otherwise.
template <typename Blend>
inline void withStepCount(int steps, Blend blend) {
    if (steps == 1) {
        blend(std::integral_constant<int, 1>{});
    } else if (steps == 2) {
        blend(std::integral_constant<int, 2>{});
    } else {
        blend(std::integral_constant<int, 0>{});
    }
}

// `steps` smoothCode steps of `codes` codes starting at the given bytes.
void smoothCodes(const unsigned char* target, unsigned char* output, size_t codes, int steps) {
    for (size_t i = 0; i < codes; ++i) {
        uint32_t o;
        uint32_t t;
        std::memcpy(&o, output + 4 * i, sizeof o);
        std::memcpy(&t, target + 4 * i, sizeof t);
        for (int step = 0; step < steps; ++step) o = smoothCode(o, t);
        std::memcpy(output + 4 * i, &o, sizeof o);
    }
}

#if defined(__x86_64__)
// Steps the codes before the first output code on an `alignment`-byte
// boundary one by one, so that a vector form's loads and stores of the
// output never straddle a line; returns how many it took.
size_t stepUpToAlignment(const unsigned char* target, unsigned char* output, size_t codes, int steps,
                         size_t alignment) {
    const size_t misaligned = reinterpret_cast<uintptr_t>(output) % alignment;
    size_t first = misaligned == 0 ? 0 : (alignment - misaligned) / 4;
    if (first > codes) first = codes;
    smoothCodes(target, output, first, steps);
    return first;
}
#endif

}  // namespace

#if defined(__x86_64__)

namespace {

// 4 codes per vector, 4 vectors per block.
constexpr size_t kSse2Block = 16;

inline __m128i stepSse2(__m128i o, __m128i t, __m128i multiplier) {
    const __m128i weighted = _mm_add_epi32(_mm_slli_epi32(o, 2), t);
    // The high half of every lane is 0 in both operands, so it stays 0.
    return _mm_mulhi_epu16(weighted, multiplier);
}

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

}  // namespace

void blendEntriesSse2(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps) {
    const auto* t = reinterpret_cast<const unsigned char*>(targetLut);
    auto* o = reinterpret_cast<unsigned char*>(outputLut);
    const size_t codes = 3 * static_cast<size_t>(entries > 0 ? entries : 0);
    const __m128i multiplier = _mm_set1_epi32(static_cast<int>(kFifthMultiplier));
    const __m128i aboveTenBits = _mm_set1_epi32(static_cast<int>(~kTenBitMax));
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + kSse2Block <= codes; i += kSse2Block) {
        unsigned char* ob = o + 4 * i;
        const unsigned char* tb = t + 4 * i;
        const __m128i o0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ob));
        const __m128i o1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ob + 16));
        const __m128i o2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ob + 32));
        const __m128i o3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ob + 48));
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb + 16));
        const __m128i t2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb + 32));
        const __m128i t3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb + 48));
        const __m128i all = _mm_or_si128(_mm_or_si128(_mm_or_si128(o0, t0), _mm_or_si128(o1, t1)),
                                         _mm_or_si128(_mm_or_si128(o2, t2), _mm_or_si128(o3, t3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, aboveTenBits), zero)) != 0xFFFF) {
            smoothCodes(tb, ob, kSse2Block, steps);
            continue;
        }
        __m128i n0 = o0;
        __m128i n1 = o1;
        __m128i n2 = o2;
        __m128i n3 = o3;
        for (int step = 0; step < steps; ++step) {
            n0 = stepSse2(n0, t0, multiplier);
            n1 = stepSse2(n1, t1, multiplier);
            n2 = stepSse2(n2, t2, multiplier);
            n3 = stepSse2(n3, t3, multiplier);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ob), n0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ob + 16), n1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ob + 32), n2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ob + 48), n3);
    }
    smoothCodes(t + 4 * i, o + 4 * i, codes - i, steps);
}

namespace {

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
    const size_t codes = 3 * static_cast<size_t>(entries > 0 ? entries : 0);
    withStepCount(steps, [&](auto fixed) { blendCodesAvx2<decltype(fixed)::value>(t, o, codes, steps); });
}

bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

namespace {

// 64 codes per block, four vectors of 16 in their 32-bit lanes: the sum
// 4o + t of two codes of 0..1023 fits the low 16 bits of its lane, so the
// 16-bit multiply-high leaves the high half 0.
constexpr size_t kAvx512Block = 64;

template <int kFixedSteps>
__attribute__((target("avx512f,avx512bw"))) inline void blendCodesAvx512(const unsigned char* t, unsigned char* o,
                                                                         size_t codes, int runtimeSteps) {
    const int steps = kFixedSteps > 0 ? kFixedSteps : runtimeSteps;
    const __m512i multiplier = _mm512_set1_epi32(static_cast<int>(kFifthMultiplier));
    const __m512i aboveTenBits = _mm512_set1_epi32(static_cast<int>(~kTenBitMax));
    size_t i = stepUpToAlignment(t, o, codes, steps, 64);
    for (; i + kAvx512Block <= codes; i += kAvx512Block) {
        unsigned char* ob = o + 4 * i;
        const unsigned char* tb = t + 4 * i;
        __m512i ov[4];
        __m512i tv[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            ov[k] = _mm512_loadu_si512(ob + 64 * k);
            tv[k] = _mm512_loadu_si512(tb + 64 * k);
        }
        const __m512i all = _mm512_or_si512(_mm512_or_si512(_mm512_or_si512(ov[0], tv[0]), _mm512_or_si512(ov[1], tv[1])),
                                            _mm512_or_si512(_mm512_or_si512(ov[2], tv[2]), _mm512_or_si512(ov[3], tv[3])));
        if (_mm512_test_epi32_mask(all, aboveTenBits) != 0) {
            smoothCodes(tb, ob, kAvx512Block, steps);
            continue;
        }
#pragma GCC unroll 2
        for (int step = 0; step < steps; ++step) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                // 4o by additions: GCC 12 warns about the shifts' undefined source.
                const __m512i twice = _mm512_add_epi32(ov[k], ov[k]);
                const __m512i weighted = _mm512_add_epi32(_mm512_add_epi32(twice, twice), tv[k]);
                ov[k] = _mm512_mulhi_epu16(weighted, multiplier);
            }
        }
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) _mm512_storeu_si512(ob + 64 * k, ov[k]);
    }
    smoothCodes(t + 4 * i, o + 4 * i, codes - i, steps);
}

}  // namespace

__attribute__((target("avx512f,avx512bw"))) void blendEntriesAvx512(const LutEntry targetLut[],
                                                                     LutEntry outputLut[], int entries, int steps) {
    const auto* t = reinterpret_cast<const unsigned char*>(targetLut);
    auto* o = reinterpret_cast<unsigned char*>(outputLut);
    const size_t codes = 3 * static_cast<size_t>(entries > 0 ? entries : 0);
    withStepCount(steps, [&](auto fixed) { blendCodesAvx512<decltype(fixed)::value>(t, o, codes, steps); });
}

bool processorHasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}

#elif defined(__aarch64__)

namespace {

// 4 codes per vector, 8 vectors per block.
constexpr size_t kNeonVectors = 8;
constexpr size_t kNeonBlock = 4 * kNeonVectors;

// A doubling multiply-high, (2 s m) >> 32, divides by 5 in one instruction:
// 5 * 429496730 = 2^31 + 2, so 2 s m / 2^32 = s/5 + 2s / (5 * 2^31), and
// the extra term is below 1/5 for every s < 2^30. No lane saturates: s is at
// most 5115.
constexpr int32_t kNeonFifthMultiplier = 429496730;

}  // namespace

namespace {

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
    const size_t codes = 3 * static_cast<size_t>(entries > 0 ? entries : 0);
    withStepCount(steps, [&](auto fixed) { blendCodesNeon<decltype(fixed)::value>(t, o, codes, steps); });
}

#endif

// LUMIVEX_PLAIN_KERNELS builds the engine with the plain forms only, as a
// reference to measure the fast ones against (bench/); the fast encode and
// build paths follow the same switch.
void blendOutputLut(const LutEntry targetLut[], LutEntry outputLut[], int steps) {
#if defined(LUMIVEX_PLAIN_KERNELS)
    blendOutputLutPlain(targetLut, outputLut, steps);
#elif defined(__x86_64__)
    // Asked once per process; calls into the engine are made one at a time.
    static int8_t width = -1;  // 2: AVX-512, 1: AVX2, 0: SSE2
    if (width < 0) width = processorHasAvx512() ? 2 : processorHasAvx2() ? 1 : 0;
    if (width == 2) {
        blendEntriesAvx512(targetLut, outputLut, kLutEntries, steps);
    } else if (width == 1) {
        blendEntriesAvx2(targetLut, outputLut, kLutEntries, steps);
    } else {
        blendEntriesSse2(targetLut, outputLut, kLutEntries, steps);
    }
#elif defined(__aarch64__)
    blendEntriesNeon(targetLut, outputLut, kLutEntries, steps);
#else
    blendOutputLutPlain(targetLut, outputLut, steps);
#endif
}

}  // namespace lumivex
