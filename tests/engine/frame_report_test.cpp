// The internal reported entry: the same call as inverseToneMapping, byte for
// byte and line for line, and a record that says why a frame recalculated,
// whether it applied at once and which limits held its boost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/frame_report.h"
#include "support/engine_test_state.h"
#include "support/frames.h"
#include "support/histograms.h"

namespace lumivex {
namespace {

using test::LogLine;

struct Call {
    int64_t time;
    FrameMetadata meta;
    float ratio;
    uint32_t flag;
};

// Video and camera-preview frames with pauses, status changes, a ramp, the
// caps, and two rejected calls.
std::vector<Call> variedCalls() {
    std::vector<Call> calls;
    int64_t t = test::kStartMicros;
    for (int k = 0; k < 120; ++k) {
        const bool preview = (k / 20) % 2 == 1;
        FrameMetadata meta = preview ? test::previewFrame(k % 7 == 0 ? 1 : 3, static_cast<int8_t>(k % 30))
                                     : test::videoFrame(static_cast<int8_t>(k % 11 == 0 ? 0 : 3),
                                                        static_cast<int8_t>(k < 60 ? 30 : 15));
        meta.primaryHistogram = test::histogramOf({{static_cast<int>(40 + k), 500}, {230, 40}});
        meta.secondaryHistogram = test::histogramOf({{static_cast<int>(30 + k), 500}, {220, 40}});
        if (preview) {
            meta.zoomWord = (k % 3 == 0 ? 1200u : 200u) << 16;
            meta.sceneWord = static_cast<uint32_t>(k % 4) << 8;
            meta.capLevel = static_cast<int16_t>(100 * k);
        }
        t += k % 17 == 16 ? 700000 : test::kFrameMicros;
        const float ratio = k == 50 ? 0.0f : 0.1f + 0.05f * static_cast<float>(k % 9);
        calls.push_back({t, meta, ratio, k == 90 ? 2u : 0u});
    }
    return calls;
}

struct After {
    int32_t result;
    ItmContext context;
    test::ProcessStateSnapshot process;
    std::vector<LogLine> log;
};

std::vector<After> runAll(bool reported) {
    test::resetProcessState();
    const std::unique_ptr<ItmContext> ctx = test::makeContext();
    EXPECT_EQ(initItm(ctx.get(), 0), 0);
    std::vector<After> out;
    for (const Call& c : variedCalls()) {
        setScriptedClock(c.time);
        test::clearRecordedLog();
        FrameReport report;
        const int32_t result = reported ? reportedInverseToneMapping(ctx.get(), &c.meta, c.flag, c.ratio, &report)
                                        : inverseToneMapping(ctx.get(), &c.meta, c.flag, c.ratio);
        out.push_back({result, *ctx, test::ProcessStateSnapshot::take(), test::recordedLog()});
    }
    test::resetProcessState();
    return out;
}

TEST(FrameReport, TheReportedCallBehavesAndLogsAsTheExportedOne) {
    const std::vector<After> plain = runAll(false);
    const std::vector<After> reported = runAll(true);
    ASSERT_EQ(plain.size(), reported.size());
    for (size_t k = 0; k < plain.size(); ++k) {
        EXPECT_EQ(plain[k].result, reported[k].result) << k;
        EXPECT_TRUE(test::sameBytes(plain[k].context, reported[k].context)) << k;
        EXPECT_TRUE(plain[k].process == reported[k].process) << k;
        EXPECT_EQ(plain[k].log, reported[k].log) << k;
    }
}

class ReportedFrames : public test::DriverTest {
protected:
    FrameReport run(const FrameMetadata& meta, float ratio, int64_t time, uint32_t flag = 0) {
        setScriptedClock(time);
        FrameReport report;
        std::memset(&report, 0xA5, sizeof report);  // every field the call leaves must be written
        EXPECT_EQ(reportedInverseToneMapping(ctx.get(), &meta, flag, ratio, &report), report.returnCode);
        return report;
    }
};

TEST_F(ReportedFrames, SayWhyAFrameRecalculatedAndWhetherItShowedAtOnce) {
    const FrameMetadata video = test::videoFrame(3, 0);
    const FrameMetadata videoAtOnce = test::videoFrame(1, 0);
    const FrameMetadata preview = test::previewFrame(3, 0);
    const FrameMetadata previewLow = test::previewFrame(2, 0);
    FrameMetadata previewScene = test::previewFrame(3, 0);
    previewScene.sceneWord = 5u << 8;
    const FrameMetadata videoRamp = test::videoFrame(3, 30);
    const int64_t t0 = 1000000;
    struct Step {
        const char* what;
        const FrameMetadata* meta;
        float ratio;
        int64_t gap;  // since the previous frame
        bool recalculated;
        bool immediate;
        uint32_t reasons;
    };
    // Video: headroom 0.85 / ratio.
    const Step steps[] = {
        {"first frame", &video, 0.5f, t0, true, true, kReasonFirstFrame | kReasonPause | kReasonHeadroom},
        {"steady", &video, 0.5f, 33333, false, false, 0},
        {"headroom", &video, 0.4f, 33333, true, false, kReasonHeadroom},
        {"pause of 501 ms", &video, 0.4f, 501000, true, true, kReasonPause},
        {"500.999 ms is no pause", &video, 0.4f, 500999, false, false, 0},
        {"status 1", &videoAtOnce, 0.4f, 33333, true, true, kReasonAtOnceStatus},
        {"ramp", &videoRamp, 0.4f, 33333, true, false, kReasonRamp},
        // The counter restarts only at a triggered recalculation (the
        // headroom frame): five frames later it fires with the new headroom.
        {"preview, new headroom", &preview, 0.4f, 33333, true, false, kReasonRhythm | kReasonHeadroom},
        {"preview below steady", &previewLow, 0.4f, 33333, true, false, kReasonStatus},
        {"preview scene", &previewScene, 0.4f, 33333, true, false, kReasonScene},
        {"preview nothing", &previewScene, 0.4f, 33333, false, false, 0},
    };
    int64_t t = 0;
    for (const Step& s : steps) {
        t += s.gap;
        const FrameReport r = run(*s.meta, s.ratio, t);
        EXPECT_EQ(r.returnCode, 0) << s.what;
        EXPECT_EQ(r.recalculated, s.recalculated) << s.what;
        EXPECT_EQ(r.immediate, s.immediate) << s.what;
        EXPECT_EQ(r.reasons, s.reasons) << s.what;
        EXPECT_EQ(r.frameStatus, s.meta == &previewLow ? 2 : s.meta == &videoAtOnce ? 1 : 3) << s.what;
        EXPECT_EQ(r.boostRatio, ctx->boostRatio) << s.what;
        EXPECT_EQ(r.headroom, ctx->headroom) << s.what;
        EXPECT_EQ(r.baseScale, ctx->baseScale) << s.what;
        EXPECT_EQ(r.boostGain, ctx->boostGain) << s.what;
        if (!s.recalculated) {
            EXPECT_EQ(r.stepCount, 0) << s.what;
        }
    }
    // The rhythm: the 30th frame after a triggered recalculation (the
    // video headroom differs from the preview's).
    t += 33333;
    ASSERT_EQ(run(video, 0.4f, t).reasons, kReasonHeadroom);
    for (int k = 0; k < 29; ++k) {
        t += 33333;
        ASSERT_FALSE(run(video, 0.4f, t).recalculated) << k;
    }
    t += 33333;
    EXPECT_EQ(run(video, 0.4f, t).reasons, kReasonRhythm);
}

TEST_F(ReportedFrames, GiveTheLimitsInTheirOrderWithTheBoostBeforeAndAfterEach) {
    // Video at ratio 0.085: headroom 0.85 / 0.085 = 10, so the maximum boost
    // holds it at 8; maximum ratio 3.0: the ramp from 1.5 moves to 1.55.
    FrameMetadata video = test::videoFrame(3, 30);
    video.primaryHistogram = test::flatHistogram();
    FrameReport r = run(video, 0.085f, 1000000);
    ASSERT_EQ(r.stepCount, 3);
    EXPECT_EQ(r.steps[0].cap, BoostCap::kMaxBoost);
    EXPECT_NEAR(r.steps[0].before, 10.0, 1e-5);
    EXPECT_EQ(r.steps[0].after, 8.0f);
    EXPECT_EQ(r.steps[1].cap, BoostCap::kRamp);
    EXPECT_EQ(r.steps[1].before, 8.0f);
    EXPECT_NEAR(r.steps[1].after, 1.55, 1e-6);
    EXPECT_EQ(r.steps[2].cap, BoostCap::kContent);  // the flat histogram's choice lies above 1.55
    EXPECT_EQ(r.steps[2].after, r.steps[2].before);
    EXPECT_EQ(r.heldBy, BoostCap::kRamp);
    EXPECT_TRUE(r.rampApplies);
    EXPECT_NEAR(r.maxRatio, 3.0, 1e-6);
    EXPECT_NEAR(r.rampedMaxRatio, 1.55, 1e-6);
    EXPECT_TRUE(r.curvePath);
    EXPECT_EQ(r.curve.lowBin, 128.0f);  // the flat histogram's mean bin 127.5 is below the least, 128
    EXPECT_EQ(r.curve.baseLevel, 0.2f);

    // Status 0 switches the boost off: the flat path, no curve.
    FrameMetadata off = test::videoFrame(0, 0);
    off.primaryHistogram = test::flatHistogram();
    r = run(off, 0.5f, 3000000);
    ASSERT_EQ(r.stepCount, 3);
    EXPECT_EQ(r.steps[1].cap, BoostCap::kNoBoostStatus);
    EXPECT_EQ(r.steps[1].after, 1.0f);
    EXPECT_EQ(r.heldBy, BoostCap::kNoBoostStatus);
    EXPECT_FALSE(r.curvePath);
    EXPECT_EQ(r.boostGain, 0.0f);

    // A rejected call: only its code and the ramp.
    r = run(off, 0.0f, 4000000);
    EXPECT_EQ(r.returnCode, -1);
    EXPECT_FALSE(r.recalculated);
    EXPECT_EQ(r.stepCount, 0);
    EXPECT_EQ(r.rampedMaxRatio, gProcessState.rampedMaxRatio);
}

}  // namespace
}  // namespace lumivex
