#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/float_max.h"

namespace lumivex {
namespace {

// Bit for bit, so that a NaN or the sign of a zero counts.
void expectSameBits(float a, float b) {
    ASSERT_EQ(std::bit_cast<uint32_t>(CompareMax::of(a, b)), std::bit_cast<uint32_t>(std::fmax(a, b)))
        << std::hexfloat << a << ", " << b;
}

// Signalling NaNs (quiet bit clear), which arithmetic never produces; std::fmax
// quietens them.
bool signalling(float a) {
    const uint32_t bits = std::bit_cast<uint32_t>(a) & 0x7FFFFFFFu;
    return bits > 0x7F800000u && bits < 0x7FC00000u;
}

// The AVX2 kernels take the compare where the second operand is a positive
// floor (1e-7, 0.5) or a running best that is never NaN and never -0, and the
// first comes from arithmetic.
TEST(CompareMax, EqualsFmaxAgainstAFloorOrARunningBest) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float seconds[] = {1e-7f, 0.5f, 0.0f, 3.25f, inf, denormal};
    for (const float b : seconds) {
        const float firsts[] = {nan, -nan, inf, -inf, 0.0f, -0.0f, denormal, -denormal, b,
                                std::nextafter(b, 0.0f), std::nextafter(b, inf), -b, 1e30f, -1e30f};
        for (const float a : firsts) {
            if (b == 0.0f && a == 0.0f) continue;  // zeros of opposite signs: not a case the kernels meet
            expectSameBits(a, b);
        }
        // A sample of every kind of pattern, NaN payloads and negatives included.
        for (uint64_t x = 0; x <= 0xFFFFFFFFull; x += 4099) {
            const float a = std::bit_cast<float>(static_cast<uint32_t>(x));
            if ((b == 0.0f && a == 0.0f) || signalling(a)) continue;
            expectSameBits(a, b);
        }
    }
}

TEST(CompareMax, ANanFirstOperandGivesTheSecond) {
    EXPECT_EQ(CompareMax::of(std::nanf(""), 0.5f), 0.5f);
    EXPECT_EQ(CompareMax::of(-std::nanf(""), 1e-7f), 1e-7f);
    EXPECT_EQ(CompareMax::of(0.75f, 0.5f), 0.75f);
}

}  // namespace
}  // namespace lumivex
