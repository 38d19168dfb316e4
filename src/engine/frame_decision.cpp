#include "engine/frame_decision.h"

#include <cmath>

#include "common/metadata_fields.h"
#include "common/tuning.h"
#include "platform/engine_log.h"

namespace lumivex {
namespace {

constexpr int32_t kVideoRecalcFrames = 29;  // recalculate after 30 frames
constexpr int32_t kOtherRecalcFrames = 4;   // recalculate after 5 frames
constexpr double kHeadroomStep = 0.0001;
constexpr double kVideoRatioScale = 1.1764705882352942;  // 1 / 0.85

}  // namespace

FrameInputs readFrameInputs(const FrameMetadata& meta, uint32_t modeTag, float brightnessRatio) {
    FrameInputs in{brightnessRatio, 0, sceneByteOf(sceneWordOf(meta))};
    if (modeTag == LUMIVEX_MODE_CAMERA_PREVIEW) {
        const int8_t raiseBaseline = raiseBaselineOf(meta);
        // Capitalised as the trace has it (DriverTrace.CameraPreviewFrame).
        LUMIVEX_LOG(kLogDebug, "=====camera preview Mode");
        LUMIVEX_LOG(kLogDebug, "============ raise baseline -> %d", static_cast<int>(raiseBaseline));
        const double divisor = std::fma(static_cast<double>(raiseBaseline), -0.01, 1.0);
        in.adjustedRatio = static_cast<float>(static_cast<double>(brightnessRatio) / divisor);
        in.status = previewStatusOf(statusWordOf(meta));
    } else if (modeTag == LUMIVEX_MODE_VIDEO) {
        LUMIVEX_LOG(kLogDebug, "=====video mode");
        in.adjustedRatio = static_cast<float>(static_cast<double>(brightnessRatio) * kVideoRatioScale);
        in.status = videoStatusOf(meta);
    }
    return in;
}

float frameHeadroom(float adjustedRatio) { return std::fmax(1.0f / adjustedRatio, 1.0f); }

RecalcDecision decideRecalculation(uint32_t modeTag, int32_t framesSinceRecalc, float lastHeadroom,
                                   float headroom, const FrameInputs& in, int32_t sceneKey) {
    const bool headroomMoved = static_cast<double>(std::fabs(headroom - lastHeadroom)) > kHeadroomStep;
    uint32_t fired = headroomMoved ? kReasonHeadroom : 0u;
    if (modeTag == LUMIVEX_MODE_VIDEO) {
        if (framesSinceRecalc > kVideoRecalcFrames) fired |= kReasonRhythm;
        return {fired};
    }
    if (framesSinceRecalc > kOtherRecalcFrames) fired |= kReasonRhythm;
    if (in.status < kStatusSteady) fired |= kReasonStatus;
    if (fired != 0) return {fired};
    // Only when nothing else fired does a new scene byte decide, and it is kept.
    if (sceneKey != in.sceneByte) return {kReasonScene};
    return {0u};
}

int64_t timeGapMicros(int64_t now, int64_t last) {
    return static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(last));
}

bool appliesAtOnce(int64_t gapMicros, int32_t status) { return gapMicros >= kPauseMicros || status == kStatusApplyAtOnce; }

}  // namespace lumivex
