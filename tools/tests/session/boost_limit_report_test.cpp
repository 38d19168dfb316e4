// Which limits held the boost, as the session reports them from the engine's
// record of the call, against the engine's documented caps worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "session/engine_session.h"
#include "session/engine_turn.h"
#include "session/metadata_options.h"

namespace lumivex::tool::test {
namespace {

// 768 pixels spread evenly over the 256 bins, or all in one bin.
LumaHistogram flatHistogram() {
    LumaHistogram h{};
    for (uint32_t& bin : h.bins) bin = 3;
    return h;
}
LumaHistogram oneBin(int bin) {
    LumaHistogram h{};
    h.bins[bin] = 768;
    return h;
}

FrameOutcome runOne(const FrameSettings& settings, const LumaHistogram& histogram) {
    const EngineTurn turn;  // a fresh process's ramp for every case
    EngineSession session;
    FrameCall call;
    call.timeMicros = 1000000;
    call.brightnessRatio = settings.brightnessRatio;
    call.metadata = buildMetadata(settings, histogram, histogram);
    return session.run(call);
}

FrameSettings settingsOf(const char* mode, float brightnessRatio) {
    FrameSettings s;
    s.mode = mode;
    s.brightnessRatio = brightnessRatio;
    return s;
}

struct Expected {
    std::string name;
    double ratio;
};

// The logistic cap at capLevel 2000: 1.2 + 0.8 / (1 + e^(0.5 - 2)).
const double kLogistic2000 = 1.2 + 0.8 / (1 + std::exp(0.5 - 2.0));
// Bin 230 alone: the top 0.1% begins there, level (230/255)^2.2, and the
// highlight cap is 2.5 times the level.
const double kHighlight230 = std::pow(230.0 / 255.0, 2.2) * 2.5;
// Bin 230 alone on the curve path: mean luma 230/255 suggests
// 14.8 - 13.6 x 230/255; the highlight share (band 28, weight 8/7, x 32 /
// 32) is 8/7 >= 0.8, which suggests 1.2; the content choice is their mean.
const double kContent230 = (1.2 + (14.8 - 13.6 * 230.0 / 255.0)) / 2;
// Bin 160 alone: mean luma 160/255 suggests 14.8 - 13.6 x 160/255, no
// highlight share suggests 8; their mean lies between 6 and 8.
const double kContent160 = (8.0 + (14.8 - 13.6 * 160.0 / 255.0)) / 2;

TEST(BoostLimitReport, EachCapThatHeldTheBoostIsNamedWithTheRatioItAllowed) {
    FrameSettings videoOff = settingsOf("video", 0.5f);
    videoOff.status = 0;
    FrameSettings otherMode = settingsOf("other", 0.5f);  // whose frame status is always 0
    // Camera preview at ratio 0.25: headroom 4.
    FrameSettings logistic = settingsOf("camera", 0.25f);
    logistic.scene = 1;
    logistic.capLevel = 2000;
    FrameSettings zoomed = settingsOf("camera", 0.25f);
    zoomed.zoom = 1000;
    const FrameSettings camera = settingsOf("camera", 0.25f);
    // Video at ratio 0.25 (headroom 0.85 / 0.25 = 3.4), maximum ratio 2.5:
    // the ramp starts at 1.5 and moves a thirtieth of the way on the first frame.
    FrameSettings ramp = settingsOf("video", 0.25f);
    ramp.videoMaxRatio = 25;
    // Video at ratio 0.085: headroom 10, so the boost starts at the maximum 8.
    const FrameSettings brightVideo = settingsOf("video", 0.085f);
    // Headroom 1.25 leaves the boost alone.
    const FrameSettings gentle = settingsOf("camera", 0.8f);

    struct Case {
        const char* what;
        FrameSettings settings;
        LumaHistogram histogram;
        std::vector<Expected> limits;
    };
    const Case cases[] = {
        {"status 0", videoOff, flatHistogram(), {{"status 0", 1.0}}},
        {"other mode", otherMode, flatHistogram(), {{"status 0", 1.0}}},
        // No dark pixels: the align cap gives its degenerate 1.
        {"logistic, then align", logistic, oneBin(230), {{"logistic", kLogistic2000}, {"align", 1.0}}},
        {"align", camera, oneBin(230), {{"align", 1.0}}},
        {"highlight, then content", zoomed, oneBin(230), {{"highlight", kHighlight230}, {"content", kContent230}}},
        {"video ramp", ramp, flatHistogram(), {{"video ramp", 1.5 + (2.5 - 1.5) / 30}}},
        {"content below the maximum boost", brightVideo, oneBin(160), {{"content", kContent160}}},
        {"nothing", gentle, flatHistogram(), {}},
    };
    for (const Case& c : cases) {
        const FrameOutcome outcome = runOne(c.settings, c.histogram);
        ASSERT_EQ(outcome.returnCode, 0) << c.what;
        ASSERT_TRUE(outcome.recalculated) << c.what;
        ASSERT_EQ(outcome.limits.size(), c.limits.size()) << c.what;
        for (size_t k = 0; k < c.limits.size(); ++k) {
            EXPECT_EQ(outcome.limits[k].name, c.limits[k].name) << c.what << " " << k;
            EXPECT_NEAR(outcome.limits[k].ratio, c.limits[k].ratio, 1e-5) << c.what << " " << k;
        }
        // The last limit is the boost the frame kept.
        if (!c.limits.empty()) {
            EXPECT_NEAR(outcome.boostRatio, c.limits.back().ratio, 1e-5) << c.what;
        }
    }
}

TEST(BoostLimitReport, TheRampValueIsTheEnginesAfterTheCall) {
    FrameSettings ramp = settingsOf("video", 0.25f);
    ramp.videoMaxRatio = 25;
    EXPECT_NEAR(runOne(ramp, flatHistogram()).rampedMaxRatio, 1.5 + (2.5 - 1.5) / 30, 1e-6);
    // Without a maximum ratio the ramp stays where a fresh process has it.
    EXPECT_EQ(runOne(settingsOf("video", 0.25f), flatHistogram()).rampedMaxRatio, 1.5f);
}

}  // namespace
}  // namespace lumivex::tool::test
