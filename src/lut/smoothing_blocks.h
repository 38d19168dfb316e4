// Pieces the vector forms of the smoothing step share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "lumivex.h"
#include "lut/smoothing.h"

namespace lumivex::smoothing_detail {

// The vector forms read a table as its 3 x entries u32 codes, one after the
// other, through its bytes.
static_assert(sizeof(LutEntry) == 3 * sizeof(uint32_t), "a LUT is its codes one after the other");

// Within a block whose codes are all 0..1023, s = 4o + t is at most 5115, and
// floor(s / 5) = (s * 0x3334) >> 16: 5 * 0x3334 = 2^16 + 4, so
// s * 0x3334 / 2^16 = s/5 + 4s / (5 * 2^16). For s < 2^14 the extra term is
// below 1/5, and s/5 lies at least 1/5 below the next whole number, so the
// floor is the same. On x86 that is one 16-bit multiply-high.
inline constexpr uint32_t kTenBitMax = 1023;
inline constexpr uint32_t kFifthMultiplier = 0x3334;

inline size_t codesOf(int entries) { return 3 * static_cast<size_t>(entries > 0 ? entries : 0); }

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
inline void smoothCodes(const unsigned char* target, unsigned char* output, size_t codes, int steps) {
    for (size_t i = 0; i < codes; ++i) {
        uint32_t o;
        uint32_t t;
        std::memcpy(&o, output + 4 * i, sizeof o);
        std::memcpy(&t, target + 4 * i, sizeof t);
        for (int step = 0; step < steps; ++step) o = smoothCode(o, t);
        std::memcpy(output + 4 * i, &o, sizeof o);
    }
}

// Steps the codes before the first output code on an `alignment`-byte
// boundary one by one, so that a vector form's loads and stores of the
// output never straddle a line; returns how many it took.
inline size_t stepUpToAlignment(const unsigned char* target, unsigned char* output, size_t codes, int steps,
                                size_t alignment) {
    const size_t misaligned = reinterpret_cast<uintptr_t>(output) % alignment;
    size_t first = misaligned == 0 ? 0 : (alignment - misaligned) / 4;
    if (first > codes) first = codes;
    smoothCodes(target, output, first, steps);
    return first;
}

}  // namespace lumivex::smoothing_detail
