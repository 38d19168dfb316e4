#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "stats/align_cap.h"
#include "support/histograms.h"
#include "support/recording_logger.h"

namespace lumivex {
namespace {

using test::histogramOf;

float fromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

TEST(AlignCap, DegenerateHistogramsGiveOne) {
    test::clearRecordedLog();
    const LumaHistogram dark = histogramOf({{40, 100}});
    EXPECT_EQ(estimateAlignCap(LumaHistogram{}, dark), 1.0f);
    EXPECT_EQ(estimateAlignCap(dark, LumaHistogram{}), 1.0f);
    // 41% of the primary in bins 200..255: dark share below 0.6.
    EXPECT_EQ(estimateAlignCap(dark, histogramOf({{100, 59}, {220, 41}})), 1.0f);
    EXPECT_TRUE(test::recordedLog().empty());

    // Every primary count in bin 0: the dark moment is 0.
    EXPECT_EQ(estimateAlignCap(dark, histogramOf({{0, 100}})), 1.0f);
    ASSERT_EQ(test::recordedLog().size(), 1u);
    EXPECT_EQ(test::recordedLog()[0], (test::LogLine{5, "Lumivex", "==== prob = 0 or nMean=0"}));
}

TEST(AlignCap, Cases) {
    struct Case {
        const char* name;
        LumaHistogram secondary;
        LumaHistogram primary;
        float cap;
        const char* logged;  // the "=== align err: %f" line
    };
    const Case cases[] = {
        // Identical single-bin histograms: the estimate is about (j / 255)^2.2,
        // below the floor.
        {"identical at bin 1", histogramOf({{1, 1000}}), histogramOf({{1, 1000}}), 1.2f,
         "=== align err: 0.000005"},
        {"identical at bin 60", histogramOf({{60, 1000}}), histogramOf({{60, 1000}}), 1.2f,
         "=== align err: 0.041452"},
        {"identical at bin 199", histogramOf({{199, 1000}}), histogramOf({{199, 1000}}), 1.2f,
         "=== align err: 0.579547"},
        // Primary: dark share 0.75 (share factor 0.875), dark mean bin 100; the
        // secondary totals 1024 so that every share is exact. Shares 0.625 then
        // 1.0: 0.8125 of bin 150's midpoint lies beyond 0.75, so bin 150 is
        // dropped and the matched part is bin 10 alone: (0.875 x 10/100)^2.2.
        {"stop bin dropped", histogramOf({{10, 640}, {150, 384}}), histogramOf({{100, 750}, {255, 250}}),
         1.2f, "=== align err: 0.004703"},
        // Shares 0.5 then 1.0: exactly half of bin 150 lies beyond 0.75, so it
        // stays and the matched mean bin is 80: (0.875 x 80/100)^2.2.
        {"stop bin kept", histogramOf({{10, 512}, {150, 512}}), histogramOf({{100, 750}, {255, 250}}),
         1.2f, "=== align err: 0.456263"},
        // Bin 200 is not dark: dark share 0.6, share factor 0.5, mean ratio
        // 0.5 x 150/50 = 1.5, estimate 1.5^2.2. Counting bin 200 would give 4.2001295.
        {"bin 200 is not dark", histogramOf({{150, 600}, {255, 400}}),
         histogramOf({{50, 600}, {200, 300}, {255, 100}}), fromBits(0x401C29FAu), "=== align err: 2.440062"},
        // A primary total of 16,777,219, above 2^24: the share divides by the
        // total itself; through single precision (16,777,220) it gives 2.23355675.
        {"total above 2^24", test::rangeHistogram(60, 100, 1000),
         histogramOf({{40, 12000001}, {252, 4777218}}), fromBits(0x400EF29Eu), "=== align err: 2.233558"},
    };
    for (const Case& c : cases) {
        test::clearRecordedLog();
        EXPECT_EQ(estimateAlignCap(c.secondary, c.primary), c.cap) << c.name;
        ASSERT_EQ(test::recordedLog().size(), 1u) << c.name;
        EXPECT_EQ(test::recordedLog()[0], (test::LogLine{3, "Lumivex", c.logged})) << c.name;
    }
}

// The dark moment sums i x count in 32 bits: the product wraps modulo 2^32.
// Primary: 52 x 2^20 counts in bin 150 and 4 x 2^20 in bin 255 (dark share
// 13/14, share factor 1, highlight bin 255 of level 1). Its dark moment
// 150 x 52 x 2^20 = 8,178,892,800 wraps to 3704 x 2^20; every count and sum
// is exact in single precision. Secondary: all in bin 90, matched share 1 and
// moment 90. The cap is (52 x 2^20 x 90 / (3704 x 2^20))^2.2 = (4680 / 3704)^2.2,
// about 1.6728; the 64-bit product would give (90 / 150)^2.2 = 0.325, floored to 1.2.
TEST(AlignCap, TheDarkMomentIsTakenModulo2To32) {
    const uint32_t darkCount = 52u << 20;
    const LumaHistogram primary = histogramOf({{150, darkCount}, {255, 4u << 20}});
    const LumaHistogram secondary = histogramOf({{90, 1000}});
    ASSERT_GT(150ull * darkCount, 1ull << 32);
    ASSERT_EQ(static_cast<uint32_t>(150ull * darkCount), 3704u << 20);
    const long double expected = std::pow(4680.0L / 3704.0L, 2.2L);
    const float cap = estimateAlignCap(secondary, primary);
    EXPECT_NEAR(cap, static_cast<float>(expected), 1e-5f * static_cast<float>(expected));
}

}  // namespace
}  // namespace lumivex
