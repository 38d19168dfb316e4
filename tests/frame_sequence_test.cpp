// A long run of realistic frames: scene cuts, a pause, headroom changes, mode
// and gamut switches. Codes stay in range and the output converges.
#include <gtest/gtest.h>

#include "engine/process_state.h"
#include "support/context_fixture.h"
#include "support/frames.h"
#include "support/histograms.h"

namespace lumivex {
namespace {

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
        if (n == 200) test::setClock(test::kStartMicros + 60'000'000, test::kFrameMicros);  // pause
        if (n == 260) ratio = 0.25f;                              // brighter display
        if (n >= 330 && n < 450) meta = &preview;                 // mode switch
        if (n == 380) preview.sceneWord = 0x0A000200;             // new scene byte
        if (n == 450) video.gamutWord = 0x050Cu;                  // gamut change
        ASSERT_EQ(frame(*meta, ratio), 0) << n;
        recalculations += recalculated();
        ASSERT_TRUE(test::lutCodesInRange(*ctx)) << "frame " << n;
        if (n == 329 || n == 449 || n == 599) expectConverged();
    }
    EXPECT_EQ(gInGamut, 5);
    EXPECT_EQ(gOutGamut, 12);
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
