#include "session/engine_session.h"

#include <gtest/gtest.h>

#include <cstring>

#include "session/metadata_options.h"

namespace lumivex::tool::test {
namespace {

FrameCall videoFrame(int64_t time, int status = 3, float ratio = 0.5f) {
    FrameSettings settings;
    settings.status = status;
    LumaHistogram histogram{};
    for (int k = 0; k < 256; ++k) histogram.bins[k] = static_cast<uint32_t>(100 + k);
    FrameCall call;
    call.timeMicros = time;
    call.brightnessRatio = ratio;
    call.metadata = buildMetadata(settings, histogram, histogram);
    return call;
}

bool hasLine(const FrameOutcome& outcome, const std::string& text) {
    for (const EngineLogLine& line : outcome.log)
        if (line.text == text) return true;
    return false;
}

TEST(EngineSession, TheEngineClockFollowsTheFrameTimeStamps) {
    EngineSession session;
    for (int64_t t : {int64_t{5000000}, int64_t{5033333}, int64_t{4000000}}) {
        ASSERT_EQ(session.run(videoFrame(t)).returnCode, 0);
        EXPECT_EQ(session.context().lastFrameTime, t);
    }
}

// A fresh context has lastFrameTime 0, so the first frame is a pause.
TEST(EngineSession, TheFirstFrameIsRecalculatedAndAppliedAtOnce) {
    EngineSession session;
    const FrameOutcome first = session.run(videoFrame(1000000));
    EXPECT_EQ(first.returnCode, 0);
    EXPECT_TRUE(first.recalculated);
    EXPECT_TRUE(first.immediate);
    EXPECT_TRUE(first.disagreement.empty()) << first.disagreement;
    EXPECT_EQ(std::memcmp(session.context().outputLut, session.context().targetLut, sizeof session.context().outputLut), 0);
    EXPECT_FLOAT_EQ(first.headroom, 1.7f);  // video: 1 / (0.5 / 0.85)
    EXPECT_EQ(first.frameStatus, 3);
    EXPECT_TRUE(hasLine(first, "=====reCalculate Lut"));
}

// The gap rule at its edge, and status 1, against steady frames.
TEST(EngineSession, ImmediateFollowsTheGapAndStatusOne) {
    const struct {
        const char* what;
        int64_t gap;
        int status;
        bool immediate;
    } cases[] = {
        {"steady", 33333, 3, false},
        {"one microsecond short", 500999, 3, false},
        {"exactly the pause", 501000, 3, true},
        {"long pause", 4000000, 3, true},
        {"status 1", 33333, 1, true},
        {"clock backwards", -2000000, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineSession session;
        ASSERT_EQ(session.run(videoFrame(10000000)).returnCode, 0);
        ASSERT_EQ(session.run(videoFrame(10033333)).returnCode, 0);
        const FrameOutcome outcome = session.run(videoFrame(10033333 + c.gap, c.status));
        EXPECT_EQ(outcome.immediate, c.immediate);
        EXPECT_EQ(outcome.recalculated, c.immediate);  // nothing else calls for one here
        EXPECT_TRUE(outcome.disagreement.empty()) << outcome.disagreement;
    }
}

// In video mode a recalculation comes every 30th frame after the last one,
// and with any change of headroom.
TEST(EngineSession, RecalculatedWhereTheVideoRulesPutIt) {
    EngineSession session;
    std::vector<int> recalculated;
    for (int k = 0; k < 75; ++k) {
        const float ratio = k >= 40 ? 0.4f : 0.5f;  // the headroom changes at frame 40
        const FrameOutcome outcome = session.run(videoFrame(1000000 + k * int64_t{33333}, 3, ratio));
        ASSERT_EQ(outcome.returnCode, 0);
        EXPECT_FALSE(outcome.immediate && k > 0) << k;
        if (outcome.recalculated) recalculated.push_back(k);
    }
    EXPECT_EQ(recalculated, (std::vector<int>{0, 30, 40, 70}));
}

TEST(EngineSession, ARejectedCallIsNeitherRecalculatedNorImmediate) {
    EngineSession session;
    ASSERT_EQ(session.run(videoFrame(1000000)).returnCode, 0);
    const ItmContext before = session.context();
    FrameCall bad = videoFrame(9000000, 1, 0.0f);
    const FrameOutcome outcome = session.run(bad);
    EXPECT_EQ(outcome.returnCode, -1);
    EXPECT_FALSE(outcome.recalculated);
    EXPECT_FALSE(outcome.immediate);
    EXPECT_TRUE(hasLine(outcome, "input parameter exception"));
    EXPECT_EQ(std::memcmp(&before, &session.context(), sizeof before), 0);
}

}  // namespace
}  // namespace lumivex::tool::test
