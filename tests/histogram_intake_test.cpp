#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/process_state.h"
#include "stats/align_cap.h"
#include "stats/boost_gain.h"
#include "stats/frame_statistics.h"
#include "stats/highlight_bin.h"
#include "support/engine_test_state.h"
#include "support/histograms.h"
#include "support/recording_logger.h"

namespace lumivex {
namespace {

using test::histogramOf;

float fromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

class HistogramIntake : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetProcessState();
        test::clearRecordedLog();
        std::memset(&meta, 0, sizeof meta);
        std::memset(&ctx, 0, sizeof ctx);
        for (uint32_t& b : scratch.bins) b = 0xDEADBEEF;
    }
    void TearDown() override { test::resetProcessState(); }

    void preview(uint32_t zoomWord) {
        gModeTag = LUMIVEX_MODE_CAMERA_PREVIEW;
        meta.zoomWord = zoomWord;
    }
    void boost(float ratio, float gain = 0.25f) {
        ctx.boostRatio = ratio;
        ctx.boostGain = gain;
    }

    FrameMetadata meta;
    LumaHistogram scratch;
    ItmContext ctx;
};

TEST(LogisticCap, RisesFromOnePointTwoToTwo) {
    struct Case {
        int16_t capLevel;
        float cap;
    };
    const Case cases[] = {
        {-32768, 1.2f},
        {32767, 2.0f},
        {500, 1.6f},
        // 1.2 + 0x3F4CCCCC / (1 + e^0.5)
        {0, fromBits(0x3FC0429Au)},
        // The span one step below 0.8f: with 0.8f itself this is 0x3F99B0C2.
        {-6531, fromBits(0x3F99B0C1u)},
    };
    for (const Case& c : cases) EXPECT_EQ(logisticCap(c.capLevel), c.cap) << c.capLevel;
}

TEST(HighlightBin, FindsWhereTheTopShareReachesOneInAThousand) {
    LumaHistogram h = histogramOf({{10, 1998}, {240, 1}, {250, 1}});
    EXPECT_EQ(findHighlightBin(h, 1.0f / 2000.0f), 240);
    EXPECT_EQ(findHighlightBin(h, 1.0f / 1000.0f), 250);
    EXPECT_EQ(findHighlightBin(histogramOf({{0, 5}}), 0.2f), 0);
    EXPECT_EQ(findHighlightBin(LumaHistogram{}, 1.0f / 0.0f), 0);
}

TEST(HighlightLevel, UsesTheSingleTwoPointTwoWidened) {
    // pow(k x 0.00392156862745098, 2.200000047683716); the double 2.2 gives
    // other values in every row.
    struct Case {
        int32_t bin;
        double level;
    };
    const Case cases[] = {
        {0, 0.0},
        {183, 0x1.ed84e29e79f32p-2},  // 2.2: 0x1.ed84e3217796ep-2
        {200, 0x1.2c04a66a7efcbp-1},
        {220, 0x1.72021f882a446p-1},
        {240, 0x1.c0120869c96e8p-1},  // 2.2: 0x1.c012087f84a3bp-1
        {250, 0x1.ea2c585028c94p-1},
        {255, 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(highlightLevel(c.bin), c.level) << c.bin;
}

TEST_F(HistogramIntake, GateLeavesEverythingAlone) {
    boost(1.5f);
    meta.primaryHistogram = test::flatHistogram();
    meta.sceneWord = 0x100;
    ingestFrameStatistics(meta, scratch, ctx);
    EXPECT_EQ(ctx.boostRatio, 1.5f);
    EXPECT_EQ(scratch.bins[0], 0xDEADBEEF);
    EXPECT_TRUE(test::recordedLog().empty());

    boost(std::nanf(""));
    ingestFrameStatistics(meta, scratch, ctx);
    EXPECT_TRUE(std::isnan(ctx.boostRatio));
    EXPECT_TRUE(test::recordedLog().empty());
}

TEST_F(HistogramIntake, VideoModeCopiesThePrimaryAndAppliesTheLogisticCap) {
    boost(4.0f, 0.8f);
    meta.primaryHistogram = histogramOf({{3, 7}, {200, 9}});
    meta.secondaryHistogram = histogramOf({{1, 1}});
    meta.sceneWord = 0x00000100;
    meta.capLevel = 500;
    meta.zoomWord = 0x00230000u;
    ingestFrameStatistics(meta, scratch, ctx);
    EXPECT_EQ(ctx.boostRatio, 1.6f);
    EXPECT_EQ(ctx.boostGain, 0.8f);
    EXPECT_EQ(std::memcmp(&scratch, &meta.primaryHistogram, sizeof scratch), 0);
    ASSERT_EQ(test::recordedLog().size(), 1u);
    EXPECT_EQ(test::recordedLog()[0], (test::LogLine{3, "Lumivex", "-------meta----zoomRatio, 35"}));
}

TEST_F(HistogramIntake, LogisticCapNeedsSceneByteOneFromANonNegativeWord) {
    for (uint32_t word : {0xFFFF0100u, 0x00000200u, 0x00000000u}) {
        boost(4.0f);
        meta.sceneWord = static_cast<int32_t>(word);
        meta.capLevel = -32768;
        ingestFrameStatistics(meta, scratch, ctx);
        EXPECT_EQ(ctx.boostRatio, 4.0f) << std::hex << word;
    }
}

TEST_F(HistogramIntake, ZoomRatioChoosesBetweenHighlightAndAlignCap) {
    // Every count in bin 255: the highlight cap is 2.5, the align cap sees a
    // dark share of 0 and gives 1.0.
    meta.primaryHistogram = histogramOf({{255, 100}});
    meta.secondaryHistogram = histogramOf({{255, 100}});
    preview(65536000u);
    boost(8.0f);
    ingestFrameStatistics(meta, scratch, ctx);
    EXPECT_EQ(ctx.boostRatio, 2.5f);
    EXPECT_EQ(ctx.boostGain, boostGainFor(2.5f));

    preview(65535999u);
    boost(8.0f);
    ingestFrameStatistics(meta, scratch, ctx);
    EXPECT_EQ(ctx.boostRatio, 1.0f);
    EXPECT_EQ(ctx.boostGain, 0.0f);
    EXPECT_EQ(std::memcmp(&scratch, &meta.secondaryHistogram, sizeof scratch), 0);
}

TEST_F(HistogramIntake, HighlightCapCases) {
    struct Case {
        LumaHistogram primary;
        float boostIn;
        float expected;
    };
    const Case cases[] = {
        {histogramOf({{255, 50}}), 8.0f, 2.5f},
        {histogramOf({{255, 50}}), 1.8f, 1.8f},  // below 2.5 already: gain still rewritten
        {LumaHistogram{}, 8.0f, 1.2f},
        {histogramOf({{182, 1}, {20, 999}}), 8.0f, 1.2f},
        {histogramOf({{183, 1}, {20, 999}}), 8.0f, fromBits(0x3F9A3987u)},  // 1.2048806
        {histogramOf({{240, 1}, {20, 999}}), 8.0f, fromBits(0x400C05A2u)},  // 2.1878438
    };
    for (const Case& c : cases) {
        meta.primaryHistogram = c.primary;
        preview(1000u << 16);
        boost(c.boostIn, 99.0f);
        ingestFrameStatistics(meta, scratch, ctx);
        EXPECT_EQ(ctx.boostRatio, c.expected);
        EXPECT_EQ(ctx.boostGain, boostGainFor(c.expected));
    }
}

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

TEST_F(HistogramIntake, AlignCapAtOrAboveTheBoostChangesNothing) {
    // Secondary twice as bright in the darks as the primary, highlights at 255.
    meta.primaryHistogram = histogramOf({{50, 900}, {255, 100}});
    meta.secondaryHistogram = histogramOf({{100, 900}, {255, 100}});
    meta.sceneWord = 0x100;
    meta.capLevel = -32768;  // logistic cap 1.2
    preview(0);
    boost(4.0f, 0.7f);
    ingestFrameStatistics(meta, scratch, ctx);
    EXPECT_EQ(ctx.boostRatio, 1.2f);
    EXPECT_EQ(ctx.boostGain, 0.7f);  // the logistic cap leaves the gain alone

    meta.sceneWord = 0;
    boost(1.6f, 0.2f);
    ingestFrameStatistics(meta, scratch, ctx);
    EXPECT_EQ(ctx.boostRatio, 1.6f);
    EXPECT_EQ(ctx.boostGain, 0.2f);

    // A cap equal to the boost: the estimate (10^2.2) is clamped to 8.0, the
    // boost is 8.0, and the driver's double-precision gain 1.57332981 stays
    // instead of becoming powf(8, 0.4545455) - 1 = 1.57332993.
    meta.primaryHistogram = histogramOf({{10, 900}, {255, 100}});
    meta.secondaryHistogram = histogramOf({{100, 900}, {255, 100}});
    boost(8.0f, fromBits(0x3FC962DFu));
    ingestFrameStatistics(meta, scratch, ctx);
    EXPECT_EQ(ctx.boostRatio, 8.0f);
    EXPECT_EQ(ctx.boostGain, fromBits(0x3FC962DFu));
}

}  // namespace
}  // namespace lumivex
