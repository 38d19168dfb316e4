#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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
    EXPECT_EQ(logisticCap(-32768), 1.2f);
    EXPECT_EQ(logisticCap(32767), 2.0f);
    EXPECT_NEAR(logisticCap(0), 1.50203f, 1e-5f);
    EXPECT_EQ(logisticCap(500), 1.6f);
}

TEST(HighlightBin, FindsWhereTheTopShareReachesOneInAThousand) {
    LumaHistogram h = histogramOf({{10, 1998}, {240, 1}, {250, 1}});
    EXPECT_EQ(findHighlightBin(h, 1.0f / 2000.0f), 240);
    EXPECT_EQ(findHighlightBin(h, 1.0f / 1000.0f), 250);
    EXPECT_EQ(findHighlightBin(histogramOf({{0, 5}}), 0.2f), 0);
    EXPECT_EQ(findHighlightBin(LumaHistogram{}, 1.0f / 0.0f), 0);
    EXPECT_EQ(highlightLevel(0), 0.0);
    EXPECT_EQ(highlightLevel(255), 1.0);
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
        {histogramOf({{240, 1}, {20, 999}}), 8.0f,
         static_cast<float>(highlightLevel(240)) * 2.5f},
    };
    for (const Case& c : cases) {
        meta.primaryHistogram = c.primary;
        preview(1000u << 16);
        boost(c.boostIn, 99.0f);
        ingestFrameStatistics(meta, scratch, ctx);
        EXPECT_EQ(ctx.boostRatio, c.expected);
        EXPECT_EQ(ctx.boostGain, boostGainFor(c.expected));
    }
    EXPECT_NEAR(static_cast<float>(highlightLevel(240)) * 2.5f, 2.1878f, 1e-4f);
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

TEST(AlignCap, IdenticalSingleBinHistogramsGiveTheFloor) {
    for (int j : {1, 60, 199}) {
        test::clearRecordedLog();
        const LumaHistogram h = histogramOf({{j, 1000}});
        EXPECT_EQ(estimateAlignCap(h, h), 1.2f) << j;
        ASSERT_EQ(test::recordedLog().size(), 1u);
        // The estimate itself is about (j / 255)^2.2.
        const double logged = std::atof(test::recordedLog()[0].text.c_str() + 15);
        EXPECT_NEAR(logged, std::pow(j / 255.0, 2.2), 2e-3) << test::recordedLog()[0].text;
    }
}

TEST(AlignCap, StopBinMoreThanHalfBeyondTheDarkShareIsDropped) {
    // Primary: dark share 0.75 (share factor 0.875), dark mean bin 100. The
    // secondary totals 1024 so that every share is exact.
    const LumaHistogram primary = histogramOf({{100, 750}, {255, 250}});
    // Shares 0.625 then 1.0: 0.8125 of bin 150's midpoint lies beyond 0.75, so
    // bin 150 is dropped and the matched part is bin 10 alone.
    const LumaHistogram dropped = histogramOf({{10, 640}, {150, 384}});
    // Shares 0.5 then 1.0: exactly half of bin 150 lies beyond 0.75: it stays,
    // and the matched mean bin is 80.
    const LumaHistogram kept = histogramOf({{10, 512}, {150, 512}});

    test::clearRecordedLog();
    estimateAlignCap(dropped, primary);
    estimateAlignCap(kept, primary);
    ASSERT_EQ(test::recordedLog().size(), 2u);
    const double droppedEstimate = std::atof(test::recordedLog()[0].text.c_str() + 15);
    const double keptEstimate = std::atof(test::recordedLog()[1].text.c_str() + 15);
    EXPECT_NEAR(droppedEstimate, std::pow(0.875 * 10.0 / 100.0, 2.2), 2e-6);
    EXPECT_NEAR(keptEstimate, std::pow(0.875 * 80.0 / 100.0, 2.2), 2e-6);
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
}

}  // namespace
}  // namespace lumivex
