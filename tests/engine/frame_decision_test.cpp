// When the driver recalculates, and when it applies the new table at once.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/frames.h"
#include "support/histograms.h"

namespace lumivex {
namespace {

// Each test settles on one frame, then overwrites the context fields the decision reads, so that
// the next frame's outcome hangs on a single condition.
class DriverDecision : public test::DriverTest {
protected:
    // Runs one frame to settle headroom and clock, then sets the counter.
    void settle(const FrameMetadata& meta, float ratio, int32_t framesSinceRecalc) {
        ASSERT_EQ(frame(meta, ratio), 0);
        // Set after the frame, because the frame itself advances or restarts the counter.
        ctx->framesSinceRecalc = framesSinceRecalc;
    }
};

TEST_F(DriverDecision, FrameCounterThresholds) {
    // Video: m = 0.9 keeps the ramp out of it.
    const FrameMetadata video = test::videoFrame(3, 9);
    // The counter is tested before it advances: the frame that finds 29 leaves 30, the next finds
    // 30, recalculates and restarts at 1.
    settle(video, 0.5f, 29);
    frame(video, 0.5f);
    EXPECT_FALSE(recalculated());
    EXPECT_EQ(ctx->framesSinceRecalc, 30);
    frame(video, 0.5f);
    EXPECT_TRUE(recalculated());
    EXPECT_EQ(ctx->framesSinceRecalc, 1);

    const FrameMetadata preview = test::previewFrame(3, 0);
    // Preview works the same way with a limit of 5: 4 becomes 5, and the frame that finds 5
    // recalculates.
    settle(preview, 0.5f, 4);
    frame(preview, 0.5f);
    EXPECT_FALSE(recalculated());
    frame(preview, 0.5f);
    EXPECT_TRUE(recalculated());
    EXPECT_EQ(ctx->framesSinceRecalc, 1);
}

TEST_F(DriverDecision, HeadroomStepThreshold) {
    const FrameMetadata video = test::videoFrame(3, 9);
    settle(video, 2.0f, 0);  // headroom 1.0
    struct Case {
        float previousHeadroom;
        bool fires;
    };
    // The step counts in both directions. As floats, 1.0001 and 0.9999 lie about 0.00010002 from
    // 1, just enough to fire, while a step of 0.00009 is not.
    for (const Case& c : {Case{1.0001f, true}, Case{1.00009f, false}, Case{0.9999f, true}, Case{0.99991f, false},
                      Case{1.0f, false}}) {
        ctx->headroom = c.previousHeadroom;
        // A zero counter keeps the 30-frame rule from firing instead.
        ctx->framesSinceRecalc = 0;
        frame(video, 2.0f);
        EXPECT_EQ(recalculated(), c.fires) << c.previousHeadroom;
    }
}

TEST_F(DriverDecision, PreviewStatusesBelowThreeAlwaysRecalculate) {
    struct Case {
        int32_t statusWord;
        bool fires;
    };
    // The whole signed word is compared with 3, not its low byte: 0xFFFFFF04 and 0x104 both end in
    // 04, but the first is -252 and fires, the second is 260 and does not.
    for (const Case& c : {Case{2, true}, Case{0, true}, Case{-1, true}, Case{static_cast<int32_t>(0xFFFFFF04u), true},
                          Case{3, false}, Case{0x104, false}, Case{static_cast<int32_t>(0x80000000u), true}}) {
        settle(test::previewFrame(3, 0), 1.0f, 0);
        frame(test::previewFrame(c.statusWord, 0), 1.0f);
        EXPECT_EQ(recalculated(), c.fires) << std::hex << c.statusWord;
    }
}

TEST_F(DriverDecision, SceneKeyTakesTheSceneByteOnlyWhenItDecides) {
    FrameMetadata preview = test::previewFrame(3, 0);
    settle(preview, 1.0f, 2);
    // The scene byte is bits 8 to 15, so 0x0700 gives key 7. Sending it again below is no change
    // and fires nothing.
    preview.sceneWord = 0x00000700;
    frame(preview, 1.0f);
    EXPECT_TRUE(recalculated());
    EXPECT_EQ(ctx->sceneKey, 7);
    frame(preview, 1.0f);
    EXPECT_FALSE(recalculated());

    preview.statusWord = 2;
    preview.sceneWord = 0x00000900;
    frame(preview, 1.0f);
    EXPECT_TRUE(recalculated());
    EXPECT_EQ(ctx->sceneKey, 7);  // status fired first

    // Video mode ignores the scene byte.
    FrameMetadata video = test::videoFrame(3, 9);
    video.sceneWord = 0x00002A00;
    settle(video, 1.0f, 2);
    frame(video, 1.0f);
    EXPECT_FALSE(recalculated());
}

TEST_F(DriverDecision, PauseOrStatusOneAppliesTheNewTableAtOnce) {
    FrameMetadata video = test::videoFrame(3, 9);
    video.primaryHistogram = test::flatHistogram();
    struct Case {
        int64_t gap;
        int8_t status;
        bool immediate;
    };
    // A gap of 501000 microseconds counts as a pause, 500999 does not, and neither does a clock
    // that runs backwards. Status 1 needs no pause.
    for (const Case& c : {Case{500999, 3, false}, Case{501000, 3, true}, Case{33333, 1, true},
                          Case{-5000000, 3, false}}) {
        settle(video, 1.0f, 0);  // headroom 1
        // Measured from the time settle has just stored, so the frame sees exactly the gap of the
        // case.
        setScriptedClock(ctx->lastFrameTime + c.gap, test::kFrameMicros);
        video.videoStatus = c.status;
        frame(video, 0.4f);  // headroom 2.94: recalculates
        ASSERT_TRUE(recalculated());
        EXPECT_EQ(outputIsTarget(), c.immediate) << c.gap << " status " << int{c.status};
        video.videoStatus = 3;
    }
}

TEST_F(DriverDecision, APauseAloneRecalculates) {
    const FrameMetadata video = test::videoFrame(3, 9);
    // Same ratio and a zero counter, so only the gap is left to trigger.
    settle(video, 1.0f, 0);
    setScriptedClock(ctx->lastFrameTime + 501000, test::kFrameMicros);
    frame(video, 1.0f);
    EXPECT_TRUE(recalculated());
    EXPECT_EQ(ctx->framesSinceRecalc, 1);
}

TEST_F(DriverDecision, TimeGapWrapsInsteadOfOverflowing) {
    const FrameMetadata video = test::videoFrame(3, 9);
    settle(video, 1.0f, 0);
    struct Case {
        int64_t last, now;
        bool immediate;
    };
    // In the third case the difference wraps to 600000 + 100 + 1 = 600101, long enough for a
    // pause.
    for (const Case& c : {Case{INT64_MIN, INT64_MAX, false},   // wraps to -1
                          Case{INT64_MAX, INT64_MIN, false},   // wraps to +1
                          Case{INT64_MAX - 100, INT64_MIN + 600000, true},
                          Case{0, test::kStartMicros, true}}) {
        ctx->lastFrameTime = c.last;
        ctx->framesSinceRecalc = 0;
        setScriptedClock(c.now, 0);
        frame(video, 1.0f);
        EXPECT_EQ(recalculated(), c.immediate) << c.last << " -> " << c.now;
        // The new time is stored whether or not the frame recalculates, even when the clock has
        // gone backwards.
        EXPECT_EQ(ctx->lastFrameTime, c.now);
    }
}

}  // namespace
}  // namespace lumivex
