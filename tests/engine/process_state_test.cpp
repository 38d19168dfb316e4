// The process-wide values as the library itself starts them, seen through the
// entry points in a process where nothing has touched them yet. This program
// holds this one test only: every other test resets the values by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "lumivex.h"
#include "support/frames.h"
#include "support/recording_logger.h"
#include "platform/scripted_clock.h"

namespace lumivex {
namespace {

TEST(LoadTimeState, PassThroughGamutAndARampFromOnePointFive) {
    auto ctx = std::make_unique<ItmContext>();  // value-initialised: all zero
    setScriptedClock(test::kStartMicros, test::kFrameMicros);

    // Before any frame the pair is 1/1: the bare grid passes unconverted, so
    // pure red stays (1023, 0, 0) instead of becoming (938, 204, 141) in P3.
    ASSERT_EQ(initItm(ctx.get(), 0), 0);
    const LutEntry& red = ctx->outputLut[16];
    EXPECT_EQ(red.r, 1023u);
    EXPECT_EQ(red.g, 0u);
    EXPECT_EQ(red.b, 0u);
    const LutEntry& blue = ctx->outputLut[16 * 289];
    EXPECT_EQ(blue.r, 0u);
    EXPECT_EQ(blue.g, 0u);
    EXPECT_EQ(blue.b, 1023u);

    // The ramp starts at 1.5/1.5: the first step toward 3.0 is
    // 1.5 + (3.0 - 1.5) x 0.033333335 = 1.55, which caps the boost at headroom 10.
    test::clearRecordedLog();
    const FrameMetadata video = test::videoFrame(3, 30);
    ASSERT_EQ(inverseToneMapping(ctx.get(), &video, 0, 0.1f), 0);
    const auto& log = test::recordedLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const test::LogLine& l) {
        return l.text == "===== update Max ratio: 1.550000";
    }));
    EXPECT_EQ(ctx->boostRatio, 1.5499999523162842f);
}

}  // namespace
}  // namespace lumivex
