// The per-frame driver: the log trace of whole frames line by line, the calls
// it rejects, the mode adjustments, and long runs of realistic frames.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/lut_grid.h"
#include "engine/process_state.h"
#include "lut/colour_encoding.h"
#include "lut/gamut_matrices.h"
#include "support/frames.h"
#include "support/histograms.h"

namespace lumivex {
namespace {

using test::LogLine;

LogLine debug(const char* text) { return {3, "Lumivex", text}; }

class DriverTrace : public test::DriverTest {};

TEST_F(DriverTrace, VideoFrame) {
    FrameMetadata meta = test::videoFrame(3, 30, 0x010Cu);
    meta.primaryHistogram = test::flatHistogram();
    ASSERT_EQ(frame(meta, 0.5f), 0);
    const std::vector<LogLine> expected = {
        debug("============ begin 0 , 0.500000 "),
        debug("=====video mode id: 52444845"),
        debug("=====video mode"),
        debug("=====in Color Gamut: 1"),
        debug("=====out Color Gamut: 12"),
        debug("======== frame status 3"),
        debug("===== metadata Max ratio: 3.000000"),
        debug("===== update Max ratio: 1.550000"),
        debug("=====reCalculate Lut"),
        debug("-------meta----zoomRatio, 7680"),  // videoMaxRatio is the zoom word's top byte
        debug("=====111000  err: 1.550000, 1.700000"),
    };
    EXPECT_EQ(test::recordedLog(), expected);
    EXPECT_EQ(ctx->headroom, 1.6999999f);
    EXPECT_EQ(ctx->boostRatio, 1.55f);
    EXPECT_TRUE(outputIsTarget());  // the first frame after a zero-filled init is a pause
}

TEST_F(DriverTrace, CameraPreviewFrame) {
    FrameMetadata meta = test::previewFrame(3, 20);
    meta.primaryHistogram = test::histogramOf({{100, 1000}});
    meta.secondaryHistogram = meta.primaryHistogram;
    ASSERT_EQ(frame(meta, 0.5f, 1), 0);
    const std::vector<LogLine> expected = {
        debug("============ begin 1 , 0.500000 "),
        debug("=====video mode id: 5250414b"),
        debug("=====camera preview Mode"),
        debug("============ raise baseline -> 20"),
        debug("=====in Color Gamut: 1"),
        debug("=====out Color Gamut: 1"),
        debug("======== frame status 3"),
        debug("=====reCalculate Lut"),
        debug("-------meta----zoomRatio, 0"),
        debug("=== align err: 0.127530"),
        debug("=====111000  err: 1.200000, 1.600000"),
    };
    EXPECT_EQ(test::recordedLog(), expected);
    EXPECT_EQ(ctx->headroom, 1.6f);
}

TEST_F(DriverTrace, OtherModeFrameAndThermalEscape) {
    ASSERT_EQ(frame(test::otherModeFrame(), 0.25f), 0);
    const std::vector<LogLine> expected = {
        debug("============ begin 0 , 0.250000 "),
        debug("=====video mode id: 41414141"),
        debug("=====in Color Gamut: 1"),
        debug("=====out Color Gamut: 1"),
        debug("======== frame status 0"),
        debug("=====reCalculate Lut"),
        debug("=====111000  err: 1.000000, 4.000000"),
    };
    EXPECT_EQ(test::recordedLog(), expected);

    ASSERT_EQ(frame(test::previewFrame(0x104, 0), 1.0f), 0);
    const auto& lines = test::recordedLog();
    const auto status = std::find(lines.begin(), lines.end(), debug("======== frame status 4"));
    ASSERT_NE(status, lines.end());
    EXPECT_EQ(*(status + 1), (LogLine{4, "Lumivex", "Thermal escape"}));
}

TEST_F(DriverTrace, RejectedCallsChangeNothing) {
    FrameMetadata meta = test::videoFrame(3, 30, 0x050Cu);
    ASSERT_EQ(frame(meta, 0.5f), 0);  // some state worth protecting
    struct Call {
        const char* name;
        bool nullContext;
        bool nullMetadata;
        uint32_t flag;
        float ratio;
        const char* begin;
    };
    const Call calls[] = {
        {"null metadata", false, true, 0, 0.5f, "============ begin 0 , 0.500000 "},
        {"null context", true, false, 1, 0.5f, "============ begin 1 , 0.500000 "},
        {"zero ratio", false, false, 0, 0.0f, "============ begin 0 , 0.000000 "},
        {"negative zero ratio", false, false, 0, -0.0f, "============ begin 0 , -0.000000 "},
        {"flag 2", false, false, 2, 0.5f, "============ begin 2 , 0.500000 "},
        {"flag 0xFFFFFFFF", false, false, 0xFFFFFFFFu, 0.5f, "============ begin -1 , 0.500000 "},
    };
    FrameMetadata other = test::previewFrame(1, 50, 0x0101u);
    for (const Call& c : calls) {
        auto before = test::makeContext();
        std::memcpy(before.get(), ctx.get(), sizeof(ItmContext));
        const auto state = test::ProcessStateSnapshot::take();
        const int64_t reads = scriptedClockReads();
        test::clearRecordedLog();
        const int32_t result = inverseToneMapping(c.nullContext ? nullptr : ctx.get(),
                                                  c.nullMetadata ? nullptr : &other, c.flag, c.ratio);
        EXPECT_EQ(result, -1) << c.name;
        EXPECT_TRUE(test::sameBytes(*ctx, *before)) << c.name;
        EXPECT_TRUE(state == test::ProcessStateSnapshot::take()) << c.name;
        EXPECT_EQ(scriptedClockReads(), reads) << c.name;
        const std::vector<LogLine> expected = {debug(c.begin), {6, "Lumivex", "input parameter exception"}};
        EXPECT_EQ(test::recordedLog(), expected) << c.name;
    }
}

TEST_F(DriverTrace, OddRatiosAreAcceptedWithHeadroomOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float ratio : {nan, -nan, -0.5f, inf, -inf, 3.0f, 1.0e30f, -1.0e-30f}) {
        ASSERT_EQ(frame(test::otherModeFrame(), ratio), 0) << ratio;
        EXPECT_EQ(ctx->headroom, 1.0f) << ratio;
    }
}

TEST_F(DriverTrace, ARatioWhoseReciprocalOverflowsGivesABlackTable) {
    // 1 / 2^-130 is +inf: boost 8, but baseScale inf^(-1/2.2) = 0 scales
    // every grid point to 0. Status 1 shows the table at once.
    const float tiny = std::ldexp(1.0f, -130);
    ASSERT_EQ(frame(test::videoFrame(1, 0), tiny), 0);
    EXPECT_EQ(ctx->headroom, std::numeric_limits<float>::infinity());
    EXPECT_EQ(ctx->baseScale, 0.0f);
    for (int i = 0; i < kLutEntries; ++i) {
        const LutEntry& e = ctx->outputLut[i];
        ASSERT_EQ(e.r | e.g | e.b, 0u) << "entry " << i;
    }
}

TEST_F(DriverTrace, ModeAdjustsTheRatio) {
    ASSERT_EQ(frame(test::videoFrame(3, 0), 0.5f), 0);
    EXPECT_EQ(ctx->headroom, 1.6999999f);  // 0.5 / 0.85 = 0.5882353
    ASSERT_EQ(frame(test::previewFrame(3, 20), 0.5f), 0);
    EXPECT_EQ(ctx->headroom, 1.6f);  // 0.5 / 0.8 = 0.625
    ASSERT_EQ(frame(test::previewFrame(3, 0), 0.5f), 0);
    EXPECT_EQ(ctx->headroom, 2.0f);
    ASSERT_EQ(frame(test::previewFrame(3, -50), 0.5f), 0);
    EXPECT_EQ(ctx->headroom, 1.0f / static_cast<float>(0.5 / 1.5));
    ASSERT_EQ(frame(test::previewFrame(3, 100), 0.5f), 0);  // divisor a hair below 0: negative ratio
    EXPECT_EQ(ctx->headroom, 1.0f);
    ASSERT_EQ(frame(test::previewFrame(3, 120), 0.5f), 0);  // negative divisor
    EXPECT_EQ(ctx->headroom, 1.0f);
    // The divisor is fma(-68, -0.01, 1.0) in double: 0.0153155951 / 1.68 is
    // 0x3C155D10 and the headroom 0x42DB625C. Unfused, the divisor rounds
    // differently and they are 0x3C155D0F and 0x42DB625D.
    ASSERT_EQ(frame(test::previewFrame(3, -68), std::bit_cast<float>(0x3C7AEE43u)), 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(ctx->headroom), 0x42DB625Cu);
}

TEST_F(DriverTrace, RecalculationSetsTheBoostFromTheHeadroom) {
    // Video, no maximum-ratio cap (m below 1) and a dark histogram whose boost
    // candidate is 8: the fields the driver sets come through unchanged.
    FrameMetadata meta = test::videoFrame(3, 5);
    meta.primaryHistogram = test::histogramOf({{40, 500}, {90, 500}});
    ASSERT_EQ(frame(meta, 0.085f), 0);
    EXPECT_NEAR(ctx->headroom, 10.0f, 2e-6f);
    EXPECT_EQ(ctx->boostRatio, 8.0f);
    EXPECT_EQ(ctx->boostGain, 1.5733298f);
    EXPECT_NEAR(ctx->baseScale, 0.35111916f, 1e-7f);

    // Status 0 means no boost.
    meta.videoStatus = 0;
    ASSERT_EQ(frame(meta, 0.08f), 0);
    EXPECT_EQ(ctx->boostRatio, 1.0f);
    EXPECT_EQ(ctx->boostGain, 0.0f);
}

// The table a recalculating frame builds under its gamut pair: every target
// entry is the grid point scaled by fma(gridGain, baseScale, baseScale),
// converted by the pair's matrix and quantised (encodeLutEntry, the plain
// formulas), with the gains and the scale the frame left in the context.
TEST_F(DriverTrace, ARecalculatedTableIsEncodedUnderTheFramesGamutPair) {
    const struct {
        uint32_t gamutWord;
        const GamutMatrix* matrix;
    } pairs[] = {{0x010Cu, &kBt709ToP3}, {0x050Cu, &kSmpteCToP3}, {0x0501u, &kSmpteCToBt709}, {0x0101u, nullptr}};
    for (const auto& pair : pairs) {
        test::resetProcessState();
        ASSERT_EQ(initItm(ctx.get(), 0), 0);
        FrameMetadata meta = test::videoFrame(3, 30, pair.gamutWord);
        meta.primaryHistogram = test::flatHistogram();
        ASSERT_EQ(frame(meta, 0.3f), 0);
        ASSERT_TRUE(recalculated()) << pair.gamutWord;
        ASSERT_EQ(gamutMatrixFor(gProcessState.inGamut, gProcessState.outGamut), pair.matrix);
        int convertedDiffer = 0;  // entries the matrix moves off the pass-through codes
        for (int i = 0; i < kLutEntries; ++i) {
            const float f = std::fma(ctx->gridGain[i], ctx->baseScale, ctx->baseScale);
            const GridPoint& p = kLutGrid[i];
            LutEntry expected;
            LutEntry passThrough;
            encodeLutEntry(p.r * f, p.g * f, p.b * f, pair.matrix, expected);
            encodeLutEntry(p.r * f, p.g * f, p.b * f, nullptr, passThrough);
            const LutEntry& got = ctx->targetLut[i];
            ASSERT_TRUE(got.r == expected.r && got.g == expected.g && got.b == expected.b)
                << std::hex << pair.gamutWord << std::dec << ", entry " << i << ": (" << got.r << ", " << got.g
                << ", " << got.b << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b << ")";
            convertedDiffer += std::memcmp(&expected, &passThrough, sizeof expected) != 0;
        }
        if (pair.matrix != nullptr) {
            EXPECT_GT(convertedDiffer, kLutEntries / 2) << pair.gamutWord;
        }
    }
}

// A long run of realistic frames: scene cuts, a pause, headroom changes, mode
// and gamut switches. Codes stay in range and the output converges.
LumaHistogram brightScene() {
    LumaHistogram h{};
    for (int i = 0; i < 256; ++i) h.bins[i] = 2000u + 40u * static_cast<uint32_t>(i);
    return h;
}

LumaHistogram darkScene() {
    LumaHistogram h{};
    for (int i = 0; i < 256; ++i) h.bins[i] = i < 120 ? 9000u : 150u;
    return h;
}

// The smoothing step as the host would model it, in single precision.
uint32_t smoothStep(uint32_t o, uint32_t t) {
    return static_cast<uint32_t>(0.8f * static_cast<float>(o) + 0.2f * static_cast<float>(t));
}

class FrameSequence : public test::DriverTest {
protected:
    // After a long stable stretch: falls have reached the target, rises are
    // 1 to 4 codes short at most.
    void expectConverged() {
        for (int i = 0; i < kLutEntries; ++i) {
            const uint32_t out[3] = {ctx->outputLut[i].r, ctx->outputLut[i].g, ctx->outputLut[i].b};
            const uint32_t tgt[3] = {ctx->targetLut[i].r, ctx->targetLut[i].g, ctx->targetLut[i].b};
            for (int c = 0; c < 3; ++c) {
                ASSERT_LE(out[c], tgt[c]) << i;
                ASSERT_LE(tgt[c] - out[c], 4u) << i;
            }
        }
    }
};

TEST_F(FrameSequence, RealisticRunStaysInRangeAndConverges) {
    FrameMetadata video = test::videoFrame(3, 30, 0x010Cu);
    video.primaryHistogram = brightScene();
    FrameMetadata preview = test::previewFrame(3, 10, 0x0101u);
    preview.primaryHistogram = darkScene();
    preview.secondaryHistogram = brightScene();
    preview.sceneWord |= 0x0100;

    float ratio = 0.4f;
    int recalculations = 0;
    for (int n = 0; n < 600; ++n) {
        const FrameMetadata* meta = &video;
        if (n == 120) video.primaryHistogram = darkScene();      // scene cut
        if (n == 200) setScriptedClock(test::kStartMicros + 60'000'000, test::kFrameMicros);  // pause
        if (n == 260) ratio = 0.25f;                              // brighter display
        if (n >= 330 && n < 450) meta = &preview;                 // mode switch
        if (n == 380) preview.sceneWord = 0x0A000200;             // new scene byte
        if (n == 450) video.gamutWord = 0x050Cu;                  // gamut change
        ASSERT_EQ(frame(*meta, ratio), 0) << n;
        recalculations += recalculated();
        ASSERT_TRUE(test::lutCodesInRange(*ctx)) << "frame " << n;
        if (n == 329 || n == 449 || n == 599) expectConverged();
    }
    EXPECT_EQ(gProcessState.inGamut, 5);
    EXPECT_EQ(gProcessState.outGamut, 12);
    // Video recalculates every 30th frame and on ramp steps, preview every 5th.
    EXPECT_GT(recalculations, 600 / 30 + 120 / 5);
    EXPECT_LT(recalculations, 300);
}

TEST_F(FrameSequence, SmoothingFadesTowardANewTable) {
    FrameMetadata video = test::videoFrame(3, 9);
    video.primaryHistogram = brightScene();
    ASSERT_EQ(frame(video, 1.0f), 0);  // headroom 1, applied at once
    const uint32_t before = ctx->outputLut[2456].g;
    ASSERT_EQ(frame(video, 0.3f), 0);  // headroom 3.9: gradual
    const uint32_t target = ctx->targetLut[2456].g;
    ASSERT_LT(target, before);
    // Two 20% steps in the recalculating frame, one in each frame after.
    uint32_t expected = smoothStep(smoothStep(before, target), target);
    EXPECT_EQ(ctx->outputLut[2456].g, expected);
    // 29 more frames before the frame counter recalculates.
    for (int n = 0; n < 29; ++n) {
        ASSERT_EQ(frame(video, 0.3f), 0);
        expected = smoothStep(expected, target);
        ASSERT_EQ(ctx->outputLut[2456].g, expected) << n;
    }
    EXPECT_EQ(expected, target);  // a falling code reaches its target
}

}  // namespace
}  // namespace lumivex
