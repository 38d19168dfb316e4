/*
 * Drives the engine through scripted call sequences, each meant to force one route through it, and
 * reports whether that route was really taken. Every call goes through the caller's EngineCalls,
 * so the caller decides how it is run and can measure it. Each path builds a Run, which resets the
 * process-wide state and clock and initialises the context, then sends frames and checks return
 * values, log formats and context fields. The result is null or the first failed expectation.
 * Because that state is shared by the process, paths must run one after another.
 */
#include "support/engine_paths.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/process_state.h"
#include "lut/gamut_matrices.h"
#include "stats/frame_statistics.h"
#include "support/engine_test_state.h"
#include "platform/scripted_clock.h"
#include "support/witness_logger.h"

namespace lumivex::test {
namespace {

constexpr int64_t kStart = 1'700'000'000'000'000;
constexpr int64_t kFrame = 33333;

// Gamut words: input in bits 8..15, output in bits 0..7.
constexpr uint32_t kBt709 = 0x0101u;
constexpr uint32_t kBt709ToP3 = 0x010Cu;
constexpr uint32_t kSmpteCToP3 = 0x050Cu;
constexpr uint32_t kSmpteCToBt709 = 0x0501u;
constexpr uint32_t kUnknownPair = 0x0703u;

// Log formats that witness a path.
constexpr const char* kRejected = "input parameter exception";
constexpr const char* kRecalculated = "=====reCalculate Lut";
// The placeholder stays in the string because the lookup is by format and not by finished line. A
// change to the engine's wording has to be repeated here, or the path reports a failure.
constexpr const char* kRampMoved = "===== update Max ratio: %f";
constexpr const char* kThermal = "Thermal escape";
constexpr const char* kAlignEstimate = "=== align err: %f";
constexpr const char* kAlignDegenerate = "==== prob = 0 or nMean=0";
constexpr const char* kZoomRead = "-------meta----zoomRatio, %d";
constexpr const char* kBanner = "============ Version Release";

// Fields that a path does not set are zero, and paths count on it: scene word 0 keeps the logistic
// cap off, and zoom word 0 sends a preview frame to the align cap.
FrameMetadata blank(uint32_t modeTag, uint32_t gamutWord) {
    FrameMetadata m;
    std::memset(&m, 0, sizeof m);
    m.modeTag = modeTag;
    m.gamutWord = gamutWord;
    return m;
}

LumaHistogram ramp(uint32_t base, uint32_t slope) {
    LumaHistogram h{};
    // ramp(2000, 40) runs from 2000 in bin 0 to 12200 in bin 255. The slope matters: an even
    // histogram would give band shares of 1.0 and look like the flat path to flatBandShares.
    for (uint32_t i = 0; i < 256; ++i) h.bins[i] = base + slope * i;
    return h;
}

// Most pixels below bin 120: the dark scene the align cap looks for.
LumaHistogram dark() {
    LumaHistogram h{};
    // Bins 0..199 hold 1,092,000 of 1,100,400 counts, about 99%, far above the 0.6 dark share
    // below which the align cap gives 1.0 without an estimate.
    for (int i = 0; i < 256; ++i) h.bins[i] = i < 120 ? 9000u : 150u;
    return h;
}

// The maximum ratio is in tenths, so 30 means 3.0 and the largest int8_t, 127, means 12.7.
FrameMetadata video(int8_t status, int8_t maxRatioTenths, uint32_t gamutWord = kBt709) {
    FrameMetadata m = blank(LUMIVEX_MODE_VIDEO, gamutWord);
    m.videoStatus = status;
    m.videoMaxRatio = maxRatioTenths;
    m.primaryHistogram = ramp(2000, 40);
    return m;
}

FrameMetadata preview(int32_t statusWord, uint32_t gamutWord = kBt709) {
    FrameMetadata m = blank(LUMIVEX_MODE_CAMERA_PREVIEW, gamutWord);
    m.statusWord = statusWord;
    m.raiseBaseline = 10;
    m.primaryHistogram = dark();
    // The secondary is much brighter than the dark primary, which gives the align cap a real
    // difference to estimate.
    m.secondaryHistogram = ramp(2000, 40);
    return m;
}

// Initialisation sets the shares to 1.0, the flat path leaves them so, and the curve path
// overwrites them. This tells the two apart only for uneven histograms. A NaN share counts as not
// flat.
bool flatBandShares(const ItmContext& c) {
    for (float s : c.bandShare)
        if (s != 1.0f) return false;
    return true;
}

// One path: a fresh process state, a scripted clock and an initialised
// context; records the first thing that went other than expected.
class Run {
public:
    Run(EngineCalls& calls, ItmContext& ctx) : calls_(calls), ctx_(ctx) {
        // The reset has to precede initItm, which encodes under the gamut pair still published
        // from earlier frames; without it one path would influence the next. The context may hold
        // anything before this point.
        resetProcessState();
        setScriptedClock(kStart, kFrame);
        clearWitnessLog();
        expect(calls_.init(&ctx_, 0) == 0, "initItm did not return 0");
    }

    int32_t frame(const FrameMetadata& meta, float ratio, uint32_t flag = 0) {
        // Clearing first makes logged() speak of the latest call alone. A path must therefore
        // query the log before it makes its next call.
        clearWitnessLog();
        return calls_.frame(&ctx_, &meta, flag, ratio);
    }
    // An accepted frame.
    void accept(const FrameMetadata& meta, float ratio, uint32_t flag = 0) {
        expect(frame(meta, ratio, flag) == 0, "a valid call was rejected");
    }
    // Takes its arguments in the engine's order, flag before ratio, unlike frame() and accept().
    // The context is passed in so that it can be null.
    void reject(ItmContext* ctx, const FrameMetadata* meta, uint32_t flag, float ratio) {
        clearWitnessLog();
        expect(calls_.frame(ctx, meta, flag, ratio) == -1, "a call that must be rejected was accepted");
        expect(witnessLogged(kRejected), "a rejected call did not log its rejection");
    }
    int32_t init(ItmContext* ctx) {
        clearWitnessLog();
        return calls_.init(ctx, 7);
    }

    void expect(bool ok, const char* what) {
        // Only the first failure is kept, and the path carries on so that the remaining calls are
        // still made. The pointer outlives this object, so pass string literals.
        if (!ok && failure_ == nullptr) failure_ = what;
    }
    bool logged(const char* format) const { return witnessLogged(format); }
    // Reads the pair the latest frame published, so it says something about a path only after an
    // accepted frame. A null matrix means that no conversion applies.
    bool gamutConverted() const { return gamutMatrixFor(gProcessState.inGamut, gProcessState.outGamut) != nullptr; }
    ItmContext& ctx() { return ctx_; }
    const char* failure() const { return failure_; }

private:
    EngineCalls& calls_;
    ItmContext& ctx_;
    const char* failure_ = nullptr;
};

const char* initPaths(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    r.expect(r.init(&ctx) == 0, "initItm did not return 0");
    r.expect(r.logged(kBanner), "initItm did not log its banner");
    r.expect(r.init(nullptr) == -1, "initItm accepted a null context");
    // initItm encodes under the gamut pair the latest frame published.
    for (uint32_t pair : {kBt709ToP3, kSmpteCToP3, kSmpteCToBt709}) {
        // The frame is needed only to publish the pair; the initItm call after it is the one under
        // test.
        r.accept(video(3, 0, pair), 0.5f);
        r.expect(r.init(&ctx) == 0 && r.gamutConverted(), "initItm did not run under a gamut conversion");
    }
    return r.failure();
}

const char* rejectedCalls(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    const FrameMetadata m = video(3, 30);
    r.reject(nullptr, &m, 0, 0.5f);
    r.reject(&ctx, nullptr, 0, 0.5f);
    r.reject(&ctx, &m, 0, 0.0f);
    // Negative zero equals zero and is rejected too, whereas other negative ratios are accepted in
    // oddInputs.
    r.reject(&ctx, &m, 0, -0.0f);
    r.reject(&ctx, &m, 2, 0.5f);
    // The flag is what makes this call invalid: oddInputs shows NaN being accepted with flag 0.
    // Valid flags are 0 and 1, as steadyFrames alternates them.
    r.reject(&ctx, &m, 0xFFFFFFFFu, std::numeric_limits<float>::quiet_NaN());
    return r.failure();
}

const char* steadyFrames(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    const FrameMetadata m = video(3, 0);
    for (int n = 0; n < 4; ++n) r.accept(m, 0.5f, n % 2);
    // Looks at the fourth frame only, since each call clears the log; earlier frames are free to
    // recalculate.
    r.expect(!r.logged(kRecalculated), "a steady video frame recalculated");
    return r.failure();
}

const char* flatPath(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    r.accept(video(0, 0), 0.25f);  // status 0: no boost
    r.expect(r.logged(kRecalculated), "the status-0 frame did not recalculate");
    r.expect(r.ctx().boostRatio == 1.0f && flatBandShares(r.ctx()), "the status-0 frame left the flat path");
    r.accept(blank(0x41414141u, kBt709), 0.25f);  // neither video nor preview: status 0
    r.expect(r.logged(kRecalculated) && r.ctx().boostRatio == 1.0f, "another mode left the flat path");
    return r.failure();
}

const char* curvePath(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    r.accept(video(3, 0), 0.25f);
    r.expect(r.logged(kRecalculated), "the bright frame did not recalculate");
    r.expect(!flatBandShares(r.ctx()), "the bright frame did not take the curve path");
    return r.failure();
}

const char* videoRamp(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    r.accept(video(3, 30), 0.25f);
    r.expect(r.logged(kRampMoved), "the maximum ratio did not ramp");
    // The targets go from 3.0 up to 8.0 and then down to 1.2, so the ramp has to turn round before
    // it has settled. The final check compares the boost with the ramped value, not with the
    // target.
    r.accept(video(3, 80), 0.25f);  // a new target mid-ramp
    r.accept(video(3, 12), 0.25f);
    r.expect(r.logged(kRampMoved) && r.ctx().boostRatio <= gProcessState.rampedMaxRatio, "the ramp did not cap the boost");
    return r.failure();
}

const char* immediateApply(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    const FrameMetadata m = video(3, 0);
    r.accept(m, 0.25f);
    // The jump is about 1800 times the usual step of 33333.
    setScriptedClock(kStart + 60'000'000, kFrame);  // a pause
    r.accept(m, 0.3f);
    // Equal tables mean that nothing is left to blend: the output already holds the full target.
    r.expect(std::memcmp(r.ctx().outputLut, r.ctx().targetLut, sizeof r.ctx().outputLut) == 0,
             "the frame after a pause was not applied at once");
    r.accept(video(1, 0), 0.2f);  // status 1
    r.expect(std::memcmp(r.ctx().outputLut, r.ctx().targetLut, sizeof r.ctx().outputLut) == 0,
             "the status-1 frame was not applied at once");
    r.accept(video(4, 0), 0.2f);
    r.expect(r.logged(kThermal), "status 4 did not log the thermal escape");
    return r.failure();
}

const char* previewAlign(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    r.accept(preview(3, kSmpteCToP3), 0.25f);
    r.expect(r.logged(kAlignEstimate), "the dark preview frame did not estimate the align cap");
    r.expect(r.gamutConverted(), "the preview frame did not convert its gamut");
    // All of the primary histogram in bin 0: no dark moment.
    FrameMetadata m = preview(2);
    std::memset(&m.primaryHistogram, 0, sizeof m.primaryHistogram);
    // Everything is dark, so the dark share passes, but bin index 0 times any count is 0 and the
    // estimate has no divisor.
    m.primaryHistogram.bins[0] = 5000;
    r.accept(m, 0.25f);
    r.expect(r.logged(kAlignDegenerate), "the degenerate preview frame did not log it");
    return r.failure();
}

const char* previewHighlightCap(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    FrameMetadata m = preview(3);
    m.zoomWord = 2000u << 16;
    // Bin 255 holds 15,400 of 1,984,000 counts, about 0.8% and so more than the needed thousandth.
    // It becomes the highlight bin, with level 1 and a cap of 2.5.
    m.primaryHistogram = ramp(100, 60);
    r.accept(m, 0.2f);
    // The zoom line is needed as positive proof: the align lines would also be absent if the boost
    // had been stopped at the gate.
    r.expect(r.logged(kZoomRead) && !r.logged(kAlignEstimate) && !r.logged(kAlignDegenerate),
             "the zoomed preview frame did not take the highlight cap");
    r.expect(r.ctx().boostRatio <= 2.5f, "the highlight cap did not limit the boost");
    return r.failure();
}

const char* logisticCapPath(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    FrameMetadata m = preview(3);
    m.sceneWord = 0x0100;  // scene byte 1
    m.capLevel = 800;
    r.accept(m, 0.2f);
    // logisticCap(800) is 1.2 + 0.8 / (1 + e^-0.3), about 1.66. The test is for at most this value
    // because later steps may lower the boost further.
    r.expect(r.logged(kRecalculated) && r.ctx().boostRatio <= logisticCap(800),
             "scene byte 1 did not apply the logistic cap");
    return r.failure();
}

const char* gamutPairs(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    struct Pair {
        uint32_t word;
        bool converts;
    };
    const Pair pairs[] = {{kBt709ToP3, true}, {kSmpteCToP3, true}, {kSmpteCToBt709, true},
                          {kBt709, false},    {kUnknownPair, false}};
    for (const Pair& p : pairs) {
        // Pair number n starts n x 60,000,000 after kStart, so the clock keeps moving forward and
        // every pair comes after a pause.
        setScriptedClock(kStart + 60'000'000 * static_cast<int64_t>(&p - pairs + 1), kFrame);
        r.accept(video(3, 0, p.word), 0.25f);
        r.expect(r.logged(kRecalculated) && !flatBandShares(r.ctx()), "a gamut frame did not take the curve path");
        r.expect(r.gamutConverted() == p.converts, "a gamut pair did not select its conversion");
    }
    return r.failure();
}

// Checks only that each call is accepted, because the values such inputs produce are not the point
// here.
const char* oddInputs(EngineCalls& calls, ItmContext& ctx) {
    Run r(calls, ctx);
    const float ratios[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -1.0f,
                            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
    for (float ratio : ratios) r.accept(video(3, 127, kSmpteCToBt709), ratio);
    // Every 32-bit total wraps; then no pixel at all.
    FrameMetadata full = preview(3, kBt709ToP3);
    // Each bin becomes 2^32 - 1, and the 256 of them sum to 2^32 - 256 modulo 2^32.
    std::memset(&full.primaryHistogram, 0xFF, sizeof full.primaryHistogram);
    std::memset(&full.secondaryHistogram, 0xFF, sizeof full.secondaryHistogram);
    r.accept(full, 0.2f);
    full.modeTag = LUMIVEX_MODE_VIDEO;
    r.accept(full, 0.2f);
    FrameMetadata empty = preview(-7, kBt709ToP3);
    std::memset(&empty.primaryHistogram, 0, sizeof empty.primaryHistogram);
    std::memset(&empty.secondaryHistogram, 0, sizeof empty.secondaryHistogram);
    empty.raiseBaseline = 100;
    r.accept(empty, 0.2f);
    empty.modeTag = LUMIVEX_MODE_VIDEO;
    r.accept(empty, 0.2f);
    // A clock that runs backwards, then jumps to its extremes.
    setScriptedClock(kStart - 1'000'000'000, kFrame);
    r.accept(video(3, 0), 0.3f);
    setScriptedClock(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min());
    r.accept(video(3, 0), 0.4f);
    r.accept(video(3, 0), 0.5f);
    return r.failure();
}

// A new path runs only once it is listed here. The order is free, since every Run starts from a
// reset state.
constexpr EnginePath kPaths[] = {
    {"init", initPaths},
    {"rejected", rejectedCalls},
    {"steady", steadyFrames},
    {"flat", flatPath},
    {"curve", curvePath},
    {"video_ramp", videoRamp},
    {"immediate", immediateApply},
    {"preview_align_cap", previewAlign},
    {"preview_highlight_cap", previewHighlightCap},
    {"logistic_cap", logisticCapPath},
    {"gamut_pairs", gamutPairs},
    {"odd_inputs", oddInputs},
};

}  // namespace

// The span refers to a table with static storage, so callers may keep it and the name pointers.
std::span<const EnginePath> enginePaths() { return kPaths; }

}  // namespace lumivex::test
