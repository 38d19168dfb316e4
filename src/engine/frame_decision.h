// What the driver derives from one frame, and whether the frame recalculates.
// These decide only; the driver writes the context.
#pragma once

#include <cstdint>

#include "engine/frame_report.h"
#include "lumivex.h"

namespace lumivex {

struct FrameInputs {
    float adjustedRatio;  // brightness ratio after the mode's adjustment
    int32_t status;       // frame status; 0 outside video and camera preview
    int32_t sceneByte;    // (sceneWord >> 8) % 256
};

// Reads the mode-dependent inputs of a frame and logs the mode lines.
FrameInputs readFrameInputs(const FrameMetadata& meta, uint32_t modeTag, float brightnessRatio);

// max(1 / adjusted ratio, 1); a NaN quotient gives 1.
float frameHeadroom(float adjustedRatio);

// The triggers that fired, as RecalcReason bits (engine/frame_report.h).
struct RecalcDecision {
    uint32_t fired;

    // The counter, status, headroom or scene trigger fired.
    bool due() const { return fired != 0; }
    // The scene trigger fired: sceneKey takes the scene byte.
    bool takeSceneKey() const { return (fired & kReasonScene) != 0; }
};

// The counter, status, headroom and scene-key triggers in their order.
RecalcDecision decideRecalculation(uint32_t modeTag, int32_t framesSinceRecalc, float lastHeadroom,
                                   float headroom, const FrameInputs& in, int32_t sceneKey);

// Microseconds from last to now; wraps instead of overflowing.
int64_t timeGapMicros(int64_t now, int64_t last);

// After a pause of kPauseMicros or more, or at kStatusApplyAtOnce, a new
// table shows at once.
bool appliesAtOnce(int64_t gapMicros, int32_t status);

}  // namespace lumivex
