// The video maximum-ratio ramp shared by all video streams.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/process_state.h"
#include "support/frames.h"

namespace lumivex {
namespace {

class MaxRatioRamp : public test::DriverTest {
protected:
    // Feeds video frames with the given maximum ratio (in tenths) until the ramp
    // records the target as its start; returns the number of frames.
    int settleOn(int8_t tenths, int limit = 200) {
        const FrameMetadata meta = test::videoFrame(3, tenths);
        for (int n = 1; n <= limit; ++n) {
            EXPECT_EQ(frame(meta, 0.1f), 0);
            maxSeen = std::fmax(maxSeen, gProcessState.rampedMaxRatio);
            if (!loggedPrefix("===== update Max ratio: ")) return n;
        }
        return -1;
    }
    float maxSeen = 0.0f;
};

TEST_F(MaxRatioRamp, ClimbsInThirtyEqualStepsAndSettles) {
    const FrameMetadata meta = test::videoFrame(3, 30);
    ASSERT_EQ(frame(meta, 0.1f), 0);
    EXPECT_EQ(gProcessState.rampedMaxRatio, 1.5499999523162842f);
    EXPECT_TRUE(recalculated());
    EXPECT_EQ(ctx->boostRatio, gProcessState.rampedMaxRatio);  // the ramp caps the boost
    for (int n = 2; n <= 30; ++n) {
        ASSERT_EQ(frame(meta, 0.1f), 0);
        EXPECT_TRUE(recalculated()) << n;
    }
    EXPECT_EQ(gProcessState.rampedMaxRatio, 2.9999986f);
    EXPECT_EQ(gProcessState.rampStart, 1.5f);

    ctx->framesSinceRecalc = 3;  // no count trigger on the 31st frame
    ASSERT_EQ(frame(meta, 0.1f), 0);
    EXPECT_TRUE(logged("===== metadata Max ratio: 3.000000"));
    EXPECT_FALSE(loggedPrefix("===== update Max ratio: "));
    EXPECT_FALSE(recalculated());
    EXPECT_EQ(gProcessState.rampStart, 3.0f);
    EXPECT_EQ(gProcessState.rampedMaxRatio, 2.9999986f);
}

TEST_F(MaxRatioRamp, RatiosBelowOneLeaveTheRampAlone) {
    // 9 tenths is 0.9; byte 0xC8 is the signed -56, so -5.6 (read unsigned it
    // would be 20.0 and start a ramp).
    for (int8_t tenths : {int8_t{9}, static_cast<int8_t>(0xC8)}) {
        ASSERT_EQ(frame(test::videoFrame(3, tenths), 0.1f), 0);
        EXPECT_FALSE(loggedPrefix("===== metadata Max ratio: ")) << int{tenths};
        EXPECT_EQ(gProcessState.rampedMaxRatio, 1.5f) << int{tenths};
        EXPECT_EQ(gProcessState.rampStart, 1.5f) << int{tenths};
        EXPECT_EQ(ctx->boostRatio, 8.0f) << int{tenths};  // no ramp cap
    }
}

TEST_F(MaxRatioRamp, EachStepIsOneFusedMultiplyAdd) {
    // Toward 10.5: fma(10.5 - 1.5, 0.033333335, 1.5) is 0x3FE66667; the
    // product rounded before the addition would give 0x3FE66666.
    ASSERT_EQ(frame(test::videoFrame(3, 105), 0.1f), 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(gProcessState.rampedMaxRatio), 0x3FE66667u);
    EXPECT_EQ(std::bit_cast<uint32_t>(ctx->boostRatio), 0x3FE66667u);
}

TEST_F(MaxRatioRamp, OtherModesLeaveTheRampAlone) {
    FrameMetadata preview = test::previewFrame(3, 0);
    preview.videoMaxRatio = 60;  // same byte as the zoom word's top
    ASSERT_EQ(frame(preview, 0.1f), 0);
    EXPECT_EQ(gProcessState.rampedMaxRatio, 1.5f);
}

TEST_F(MaxRatioRamp, ATargetChangedMidRampEndsAtTheNewTarget) {
    const FrameMetadata toward30 = test::videoFrame(3, 30);
    for (int n = 0; n < 12; ++n) ASSERT_EQ(frame(toward30, 0.1f), 0);
    ASSERT_GT(gProcessState.rampedMaxRatio, 2.0f);
    // The step toward 1.8 is formed from the old start 1.5 and points up: the
    // ramp is already past the target and lands on it.
    const int frames = settleOn(18);
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 3);
    EXPECT_EQ(gProcessState.rampedMaxRatio, 1.8f);
    EXPECT_EQ(gProcessState.rampStart, 1.8f);
    EXPECT_EQ(ctx->boostRatio, 1.8f);
}

TEST_F(MaxRatioRamp, SettledResidualsDoNotRunAway) {
    EXPECT_GT(settleOn(10), 0);
    EXPECT_GT(settleOn(11), 0);
    // The 31st step toward 1.8 lands 0.0133 beyond it: it is taken back to 1.8.
    maxSeen = 0.0f;
    EXPECT_GT(settleOn(18), 0);
    EXPECT_EQ(gProcessState.rampedMaxRatio, 1.8f);
    EXPECT_EQ(gProcessState.rampStart, 1.8f);
    EXPECT_LE(maxSeen, 1.81f);
}

TEST_F(MaxRatioRamp, DownwardRampStaysAboveItsTarget) {
    EXPECT_GT(settleOn(60), 0);
    maxSeen = 0.0f;
    const FrameMetadata toward12 = test::videoFrame(3, 12);
    float lowest = 10.0f;
    for (int n = 0; n < 60; ++n) {
        ASSERT_EQ(frame(toward12, 0.1f), 0);
        lowest = std::fmin(lowest, gProcessState.rampedMaxRatio);
    }
    EXPECT_GE(lowest, 1.19f);
    EXPECT_NEAR(gProcessState.rampedMaxRatio, 1.2f, 0.01f);
    EXPECT_EQ(gProcessState.rampStart, 1.2f);
}

TEST_F(MaxRatioRamp, IsSharedByAllContexts) {
    auto second = test::makeContext();
    ASSERT_EQ(initItm(second.get(), 1), 0);
    const FrameMetadata meta = test::videoFrame(3, 30, 0x010Cu);
    ASSERT_EQ(frame(meta, 0.1f), 0);
    ASSERT_EQ(inverseToneMapping(second.get(), &meta, 0, 0.1f), 0);
    EXPECT_EQ(gProcessState.rampedMaxRatio, std::fma(1.5f, 0.033333335f, 1.5499999523162842f));
    EXPECT_EQ(second->boostRatio, gProcessState.rampedMaxRatio);

    // The gamut pair of the latest accepted frame also reaches a re-initialised
    // context of another stream.
    ASSERT_EQ(initItm(second.get(), 1), 0);
    EXPECT_EQ(second->outputLut[16].r, 938u);  // (1, 0, 0) converted to P3
    EXPECT_EQ(gProcessState.modeTag, LUMIVEX_MODE_VIDEO);
}

}  // namespace
}  // namespace lumivex
