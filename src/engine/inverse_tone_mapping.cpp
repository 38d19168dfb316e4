// inverseToneMapping: the per-frame driver. Checks the call, publishes the
// frame's mode and gamut, decides whether and how to recalculate, ramps the
// video maximum ratio and takes one smoothing step of the output LUT.
#include <cmath>
#include <cstdint>

#include "engine/call_lock.h"
#include "engine/metadata_fields.h"
#include "engine/process_state.h"
#include "lumivex.h"
#include "lut/lut_build.h"
#include "platform/engine_log.h"
#include "platform/wall_clock.h"
#include "stats/boost_gain.h"
#include "stats/frame_statistics.h"
#include "stats/gain_update.h"

namespace lumivex {
namespace {

constexpr int64_t kPauseMicros = 501000;
constexpr int32_t kVideoRecalcFrames = 29;   // recalculate after 30 frames
constexpr int32_t kOtherRecalcFrames = 4;    // recalculate after 5 frames
constexpr double kHeadroomStep = 0.0001;
constexpr double kRampSettled = 0.01;
constexpr float kRampStep = 0.033333335f;    // single value nearest 1/30
constexpr double kVideoRatioScale = 1.1764705882352942;  // 1 / 0.85
constexpr double kGammaExponent = 0.45454545454545453;

// What the driver derives from one frame before deciding anything.
struct FrameInputs {
    float adjustedRatio;
    int32_t status;
    int32_t sceneByte;
};

FrameInputs readFrame(const FrameMetadata& meta, float brightnessRatio) {
    FrameInputs in{brightnessRatio, 0, sceneByteOf(sceneWordOf(meta))};
    if (gModeTag == LUMIVEX_MODE_CAMERA_PREVIEW) {
        const int8_t raiseBaseline = raiseBaselineOf(meta);
        LUMIVEX_LOG(kLogDebug, "=====camera preview Mode");
        LUMIVEX_LOG(kLogDebug, "============ raise baseline -> %d", static_cast<int>(raiseBaseline));
        const double divisor = std::fma(static_cast<double>(raiseBaseline), -0.01, 1.0);
        in.adjustedRatio = static_cast<float>(static_cast<double>(brightnessRatio) / divisor);
        in.status = previewStatusOf(statusWordOf(meta));
    } else if (gModeTag == LUMIVEX_MODE_VIDEO) {
        LUMIVEX_LOG(kLogDebug, "=====video mode");
        in.adjustedRatio = static_cast<float>(static_cast<double>(brightnessRatio) * kVideoRatioScale);
        in.status = videoStatusOf(meta);
    }
    return in;
}

// The counter, status, headroom and scene-key triggers; resets the counter
// when one fires.
bool recalculationDue(ItmContext& ctx, float headroom, const FrameInputs& in) {
    const bool headroomMoved = static_cast<double>(std::fabs(headroom - ctx.headroom)) > kHeadroomStep;
    bool due;
    if (gModeTag == LUMIVEX_MODE_VIDEO) {
        due = ctx.framesSinceRecalc > kVideoRecalcFrames || headroomMoved;
    } else {
        due = ctx.framesSinceRecalc > kOtherRecalcFrames || in.status < 3 || headroomMoved;
        if (!due && ctx.sceneKey != in.sceneByte) {
            ctx.sceneKey = in.sceneByte;
            due = true;
        }
    }
    if (due) ctx.framesSinceRecalc = 0;
    return due;
}

// Microseconds since the previous accepted frame; the difference wraps
// instead of overflowing whatever lastFrameTime held.
int64_t takeTimeGap(ItmContext& ctx) {
    const int64_t now = wallClockMicros();
    const int64_t gap =
        static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(ctx.lastFrameTime));
    ctx.lastFrameTime = now;
    return gap;
}

// Moves the shared ramp 1/30 of the way from its start toward the frame's
// maximum ratio; returns true when it moved.
bool stepMaxRatioRamp(float target) {
    LUMIVEX_LOG(kLogDebug, "===== metadata Max ratio: %f", static_cast<double>(target));
    if (!(static_cast<double>(std::fabs(gRampedMaxRatio - target)) > kRampSettled)) {
        gRampStart = target;
        return false;
    }
    const float distance = target - gRampStart;
    gRampedMaxRatio = std::fma(distance, kRampStep, gRampedMaxRatio);
    // A step formed from an old start can carry the ramp past a target that
    // changed mid-ramp, after which it would run away without bound: land on
    // the target instead.
    const float overshoot = gRampedMaxRatio - target;
    const bool passed = distance != 0.0f && overshoot != 0.0f && ((distance > 0.0f) == (overshoot > 0.0f));
    if (passed && static_cast<double>(std::fabs(overshoot)) > kRampSettled) gRampedMaxRatio = target;
    LUMIVEX_LOG(kLogDebug, "===== update Max ratio: %f", static_cast<double>(gRampedMaxRatio));
    return true;
}

void recalculate(ItmContext& ctx, const FrameMetadata& meta, float headroom, float maxRatio,
                 int32_t status, bool immediate) {
    LUMIVEX_LOG(kLogDebug, "=====reCalculate Lut");
    ctx.headroom = headroom;
    float boost = std::fmin(headroom, 8.0f);
    ctx.boostRatio = boost;
    ctx.boostGain = static_cast<float>(std::pow(static_cast<double>(boost), kGammaExponent) - 1.0);
    ctx.baseScale = static_cast<float>(std::pow(static_cast<double>(headroom), -kGammaExponent));
    if (status == 0) {
        ctx.boostRatio = 1.0f;
        ctx.boostGain = 0.0f;
        boost = 1.0f;
    }
    if (gModeTag == LUMIVEX_MODE_VIDEO && maxRatio >= 1.0f && boost > gRampedMaxRatio) {
        ctx.boostRatio = gRampedMaxRatio;
        ctx.boostGain = boostGainFor(gRampedMaxRatio);
    }
    // Filled by the intake whenever the gain update reads it.
    LumaHistogram scratch;
    ingestFrameStatistics(meta, scratch, ctx);
    updateGains(ctx, scratch, immediate ? 1u : 0u);
}

}  // namespace
}  // namespace lumivex

extern "C" int32_t inverseToneMapping(ItmContext* context, const FrameMetadata* metadata,
                                      uint32_t frameFlag, float brightnessRatio) {
    using namespace lumivex;
    const CallLock lock;
    LUMIVEX_LOG(kLogDebug, "============ begin %d , %f ", static_cast<int>(frameFlag),
                static_cast<double>(brightnessRatio));
    if (context == nullptr || metadata == nullptr || brightnessRatio == 0.0f || frameFlag >= 2u) {
        LUMIVEX_LOG(kLogError, "input parameter exception");
        return -1;
    }
    ItmContext& ctx = *context;
    const FrameMetadata& meta = *metadata;

    gModeTag = modeTagOf(meta);
    LUMIVEX_LOG(kLogDebug, "=====video mode id: %x", static_cast<unsigned>(gModeTag));
    const FrameInputs in = readFrame(meta, brightnessRatio);

    const uint32_t gamutWord = gamutWordOf(meta);
    gInGamut = static_cast<int32_t>((gamutWord >> 8) & 0xFFu);
    gOutGamut = static_cast<int32_t>(gamutWord & 0xFFu);
    LUMIVEX_LOG(kLogDebug, "=====in Color Gamut: %d", static_cast<int>(gInGamut));
    LUMIVEX_LOG(kLogDebug, "=====out Color Gamut: %d", static_cast<int>(gOutGamut));

    // A NaN quotient (NaN ratio) gives 1.0, as do negative and infinite ratios.
    const float headroom = std::fmax(1.0f / in.adjustedRatio, 1.0f);
    const bool due = recalculationDue(ctx, headroom, in);
    const bool immediate = takeTimeGap(ctx) >= kPauseMicros || in.status == 1;
    bool recalc = due || immediate;

    LUMIVEX_LOG(kLogDebug, "======== frame status %d", static_cast<int>(in.status));
    if (in.status == 4) LUMIVEX_LOG(kLogInfo, "Thermal escape");

    const float maxRatio = static_cast<float>(static_cast<double>(static_cast<float>(videoMaxRatioOf(meta))) * 0.1);
    if (gModeTag == LUMIVEX_MODE_VIDEO && maxRatio >= 1.0f) {
        if (stepMaxRatioRamp(maxRatio)) recalc = true;
    }

    if (recalc) recalculate(ctx, meta, headroom, maxRatio, in.status, immediate);

    blendOutputLut(ctx);
    LUMIVEX_LOG(kLogDebug, "=====111000  err: %f, %f", static_cast<double>(ctx.boostRatio),
                static_cast<double>(ctx.headroom));
    ctx.framesSinceRecalc = ctx.framesSinceRecalc + 1;
    return 0;
}
