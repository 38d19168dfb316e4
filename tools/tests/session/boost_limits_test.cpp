// Which limits held the boost, as explore reports them, against the
// engine's documented caps worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "session/boost_limits.h"
#include "session/engine_turn.h"
#include "session/metadata_options.h"

namespace lumivex::tool::test {
namespace {

std::vector<BoostLimit> limitsFor(const FrameSettings& settings) {
    LumaHistogram flat{};
    for (uint32_t& bin : flat.bins) bin = 3;
    const EngineTurn turn;  // a fresh process's ramp for every case
    EngineSession session;
    FrameCall call;
    call.timeMicros = 1000000;
    call.brightnessRatio = settings.brightnessRatio;
    call.metadata = buildMetadata(settings, flat, flat);
    const FrameOutcome outcome = session.run(call);
    return boostLimitsOf(call.metadata, outcome, session);
}

TEST(BoostLimits, NameTheCapsThatHeldTheBoostWithTheRatioEachAllowed) {
    // Status 0, and the other modes, whose frame status is always 0.
    for (const char* mode : {"video", "other"}) {
        FrameSettings noBoost;
        noBoost.mode = mode;
        noBoost.status = 0;
        const std::vector<BoostLimit> zero = limitsFor(noBoost);
        ASSERT_EQ(zero.size(), 1u) << mode;
        EXPECT_EQ(zero[0].name, "status 0") << mode;
        EXPECT_EQ(zero[0].ratio, 1.0f) << mode;
    }

    // Scene byte 1: the logistic cap 1.2 + 0.8 / (1 + e^(0.5 - 0.001 capLevel)).
    FrameSettings logistic;
    logistic.mode = "camera";
    logistic.brightnessRatio = 0.25f;  // headroom 4
    logistic.scene = 1;
    logistic.capLevel = 2000;
    const std::vector<BoostLimit> capped = limitsFor(logistic);
    ASSERT_FALSE(capped.empty());
    EXPECT_EQ(capped[0].name, "logistic");
    EXPECT_NEAR(capped[0].ratio, 1.2 + 0.8 / (1 + std::exp(0.5 - 2.0)), 1e-5);

    // Video with a maximum ratio of 2.5: the ramp starts at 1.5 and moves a
    // thirtieth of the way on the first frame.
    FrameSettings ramp;
    ramp.brightnessRatio = 0.25f;
    ramp.videoMaxRatio = 25;
    const std::vector<BoostLimit> ramped = limitsFor(ramp);
    ASSERT_FALSE(ramped.empty());
    EXPECT_EQ(ramped[0].name, "video ramp");
    EXPECT_NEAR(ramped[0].ratio, 1.5 + (2.5 - 1.5) / 30, 1e-5);

    // Headroom 1.25 leaves the boost alone: nothing to name.
    FrameSettings gentle;
    gentle.mode = "camera";
    gentle.brightnessRatio = 0.8f;
    EXPECT_TRUE(limitsFor(gentle).empty());
}

}  // namespace
}  // namespace lumivex::tool::test
