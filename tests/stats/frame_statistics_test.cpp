/*
 * Checks how ingestFrameStatistics lowers a frame's boost fields and fills the scratch histogram,
 * and the logistic cap it can apply. The fixture holds one frame's inputs and outputs: a test sets
 * them, calls ingest() and reads the same members back. Ingestion changes the boost fields in
 * place, and the metadata carries over between ingest() calls within a test, so boost() comes
 * again before each run that needs fresh starting values.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/boost_gain.h"
#include "stats/frame_statistics.h"
#include "stats/highlight_bin.h"
#include "support/histograms.h"
#include "support/recording_logger.h"

namespace lumivex {
namespace {

using test::histogramOf;

float fromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

class HistogramIntake : public ::testing::Test {
protected:
    void SetUp() override {
        test::clearRecordedLog();
        std::memset(&meta, 0, sizeof meta);
        // A marker in every bin shows afterwards whether ingestion wrote the scratch histogram at
        // all.
        for (uint32_t& b : scratch.bins) b = 0xDEADBEEF;
    }

    void preview(uint32_t zoomWord) {
        modeTag = LUMIVEX_MODE_CAMERA_PREVIEW;
        meta.zoomWord = zoomWord;
    }
    void boost(float ratio, float gain = 0.25f) { fields = {ratio, gain}; }
    void ingest() { ingestFrameStatistics(meta, modeTag, scratch, fields); }

    FrameMetadata meta;
    uint32_t modeTag = LUMIVEX_MODE_VIDEO;
    LumaHistogram scratch;
    BoostFields fields{};
};

TEST(LogisticCap, RisesFromOnePointTwoToTwo) {
    struct Case {
        int16_t capLevel;
        float cap;
    };
    // The cap is 1.2 + 0.8 / (1 + e^((500 - capLevel) / 1000)): level 500 makes the exponent 0 and
    // gives 1.2 + 0.4 = 1.6, and the two ends of the 16-bit range land exactly on the limits.
    // Comparisons are exact, so a change in the order of the arithmetic can fail them.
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

// A boost of 1.5 is still stopped at the gate. The scene byte asks for the logistic cap, but at
// level 0 that is about 1.502 and would not lower 1.5 anyway, so the untouched scratch marker and
// the empty log are what prove that nothing ran. NaN is stopped as well.
TEST_F(HistogramIntake, GateLeavesEverythingAlone) {
    boost(1.5f);
    meta.primaryHistogram = test::flatHistogram();
    meta.sceneWord = 0x100;
    ingest();
    EXPECT_EQ(fields.ratio, 1.5f);
    EXPECT_EQ(scratch.bins[0], 0xDEADBEEF);
    EXPECT_TRUE(test::recordedLog().empty());

    boost(std::nanf(""));
    ingest();
    EXPECT_TRUE(std::isnan(fields.ratio));
    EXPECT_TRUE(test::recordedLog().empty());
}

TEST_F(HistogramIntake, VideoModeCopiesThePrimaryAndAppliesTheLogisticCap) {
    boost(4.0f, 0.8f);
    meta.primaryHistogram = histogramOf({{3, 7}, {200, 9}});
    meta.secondaryHistogram = histogramOf({{1, 1}});
    meta.sceneWord = 0x00000100;
    meta.capLevel = 500;
    // The zoom ratio is the upper half of the word: 0x0023 is the 35 in the log line.
    meta.zoomWord = 0x00230000u;
    ingest();
    EXPECT_EQ(fields.ratio, 1.6f);
    EXPECT_EQ(fields.gain, 0.8f);
    EXPECT_EQ(std::memcmp(&scratch, &meta.primaryHistogram, sizeof scratch), 0);
    ASSERT_EQ(test::recordedLog().size(), 1u);
    EXPECT_EQ(test::recordedLog()[0], (test::LogLine{3, "Lumivex", "-------meta----zoomRatio, 35"}));
}

TEST_F(HistogramIntake, LogisticCapNeedsSceneByteOneFromANonNegativeWord) {
    // The first word has scene byte 1 but is negative, the second has scene byte 2, the third has
    // 0. A cap at level -32768 would pull the boost down to 1.2, so 4.0 surviving means it was not
    // applied.
    for (uint32_t word : {0xFFFF0100u, 0x00000200u, 0x00000000u}) {
        boost(4.0f);
        meta.sceneWord = static_cast<int32_t>(word);
        meta.capLevel = -32768;
        ingest();
        EXPECT_EQ(fields.ratio, 4.0f) << std::hex << word;
    }
}

TEST_F(HistogramIntake, ZoomRatioChoosesBetweenHighlightAndAlignCap) {
    // Every count in bin 255: the highlight cap is 2.5, the align cap sees a
    // dark share of 0 and gives 1.0.
    meta.primaryHistogram = histogramOf({{255, 100}});
    meta.secondaryHistogram = histogramOf({{255, 100}});
    // 65536000 is 1000 x 65536, a zoom ratio of exactly 1000 and the lowest that takes the
    // highlight cap; one less reads as 999 and takes the align cap.
    preview(65536000u);
    boost(8.0f);
    ingest();
    EXPECT_EQ(fields.ratio, 2.5f);
    EXPECT_EQ(fields.gain, boostGainFor(2.5f));

    preview(65535999u);
    boost(8.0f);
    ingest();
    EXPECT_EQ(fields.ratio, 1.0f);
    EXPECT_EQ(fields.gain, 0.0f);
    EXPECT_EQ(std::memcmp(&scratch, &meta.secondaryHistogram, sizeof scratch), 0);
}

TEST_F(HistogramIntake, HighlightCapCases) {
    struct Case {
        LumaHistogram primary;
        float boostIn;
        float expected;
    };
    // The cap is 2.5 x the level of the highlight bin, but at least 1.2. One count in 1000 is
    // enough to make a bin the highlight bin: bin 183 has level 0.48195 and gives 1.20488, while
    // bin 182 gives about 1.190 and is raised to 1.2.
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
        ingest();
        EXPECT_EQ(fields.ratio, c.expected);
        EXPECT_EQ(fields.gain, boostGainFor(c.expected));
    }
}

TEST_F(HistogramIntake, AlignCapAtOrAboveTheBoostChangesNothing) {
    // Secondary twice as bright in the darks as the primary, highlights at 255.
    meta.primaryHistogram = histogramOf({{50, 900}, {255, 100}});
    meta.secondaryHistogram = histogramOf({{100, 900}, {255, 100}});
    meta.sceneWord = 0x100;
    meta.capLevel = -32768;  // logistic cap 1.2
    // Zoom ratio 0 selects the align cap, whose estimate is about (100 / 50)^2.2 = 4.59. That is
    // above the boost of 4.0, so only the logistic cap acts.
    preview(0);
    boost(4.0f, 0.7f);
    ingest();
    EXPECT_EQ(fields.ratio, 1.2f);
    EXPECT_EQ(fields.gain, 0.7f);  // the logistic cap leaves the gain alone

    meta.sceneWord = 0;
    // A gain of 0.2 does not belong to a ratio of 1.6, so it would change if it were recomputed.
    // The highlight cap does recompute it even when the ratio stays; the align cap must not.
    boost(1.6f, 0.2f);
    ingest();
    EXPECT_EQ(fields.ratio, 1.6f);
    EXPECT_EQ(fields.gain, 0.2f);

    // A cap equal to the boost: the estimate (10^2.2) is clamped to 8.0, the
    // boost is 8.0, and the driver's double-precision gain 1.57332981 stays
    // instead of becoming powf(8, 0.4545455) - 1 = 1.57332993.
    meta.primaryHistogram = histogramOf({{10, 900}, {255, 100}});
    meta.secondaryHistogram = histogramOf({{100, 900}, {255, 100}});
    boost(8.0f, fromBits(0x3FC962DFu));
    ingest();
    EXPECT_EQ(fields.ratio, 8.0f);
    EXPECT_EQ(fields.gain, fromBits(0x3FC962DFu));
}

}  // namespace
}  // namespace lumivex
