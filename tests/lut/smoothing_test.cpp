#include <gtest/gtest.h>

#include <cstdint>

#include "lut/smoothing.h"

namespace lumivex {
namespace {

TEST(SmoothCode, KnownSteps) {
    struct Step {
        uint32_t output, target, next;
    };
    for (const Step& s : {Step{1000, 0, 800}, Step{0, 1023, 204}, Step{1023, 1023, 1023},
                          Step{510, 514, 510}, Step{514, 510, 513}, Step{513, 510, 512},
                          Step{512, 510, 511}, Step{511, 510, 510}, Step{510, 510, 510}}) {
        EXPECT_EQ(smoothCode(s.output, s.target), s.next) << s.output << " -> " << s.target;
    }
}

TEST(SmoothCode, EqualsTheSinglePrecisionBlendForEveryCodePair) {
    for (uint32_t o = 0; o <= 1023; ++o) {
        for (uint32_t t = 0; t <= 1023; ++t) {
            const float blended = 0.8f * static_cast<float>(o) + 0.2f * static_cast<float>(t);
            ASSERT_EQ(smoothCode(o, t), static_cast<uint32_t>(blended)) << o << ", " << t;
        }
    }
}

TEST(SmoothCode, FallsReachTheTargetAndRisesStopOneToFourShort) {
    for (uint32_t target : {0u, 1u, 300u, 1023u}) {
        uint32_t code = 1023;
        for (int step = 0; step < 60; ++step) code = smoothCode(code, target);
        EXPECT_EQ(code, target);
    }
    for (uint32_t target : {5u, 6u, 7u, 8u, 9u, 512u, 1023u}) {
        uint32_t code = 0;
        for (int step = 0; step < 60; ++step) code = smoothCode(code, target);
        EXPECT_GE(target - code, 1u) << target;
        EXPECT_LE(target - code, 4u) << target;
        EXPECT_EQ(smoothCode(code, target), code) << "settled";
    }
}

}  // namespace
}  // namespace lumivex
