// What one inverseToneMapping call did, as a plain record: the engine's own
// account for a workstation or test that drives it, filled by the internal
// entry reportedInverseToneMapping. The shared object does not export it;
// hosts read the log.
#pragma once

#include <cstdint>

#include "curve/curve_params.h"
#include "lumivex.h"

namespace lumivex {

// Why a frame recalculated, as bits of FrameReport::reasons.
enum RecalcReason : uint32_t {
    kReasonRhythm = 1u << 0,      // the frame counter reached its period
    kReasonHeadroom = 1u << 1,    // the headroom moved
    kReasonStatus = 1u << 2,      // camera preview below the steady status
    kReasonScene = 1u << 3,       // a new scene byte
    kReasonPause = 1u << 4,       // the pause since the previous frame
    kReasonAtOnceStatus = 1u << 5,  // the status that shows a table at once
    kReasonRamp = 1u << 6,        // the video maximum-ratio ramp moved
    kReasonFirstFrame = 1u << 7,  // the context had run no frame (lastFrameTime 0)
};

// The limits on the boost ratio, in the order a recalculation applies them.
enum class BoostCap : uint8_t {
    kNone,
    kMaxBoost,  // min(headroom, kMaxBoostRatio)
    kNoBoostStatus,
    kRamp,
    kLogistic,
    kHighlight,
    kAlign,
    kContent,  // the content-based choice of the curve path
};

// One limit that was in force: the boost ratio before and after it.
struct BoostStep {
    BoostCap cap;
    float before;
    float after;
};

// The max, the status, the ramp, the logistic cap, one camera cap, the content choice.
inline constexpr int kMaxBoostSteps = 6;

struct FrameReport {
    int32_t returnCode;
    int32_t frameStatus;   // 0 outside video and camera preview
    bool recalculated;
    uint32_t reasons;      // RecalcReason bits; set ones may be more than one
    bool immediate;        // the new table shows at once
    // The context's fields after the call.
    float headroom;
    float baseScale;
    float boostGain;
    float boostRatio;
    // The limits in force in a recalculation, in order.
    BoostStep steps[kMaxBoostSteps];
    int stepCount;
    BoostCap heldBy;       // the last limit that lowered the boost; kNone
    bool curvePath;        // the adaptive curve, not the flat gain
    CurveParams curve;     // the curve path's parameters; zero on the flat path
    // The video maximum-ratio ramp.
    bool rampApplies;      // video mode with a maximum ratio of 1.0 or more
    float maxRatio;        // the frame's maximum ratio
    float rampedMaxRatio;  // the ramp after the call (process-wide)
};

// inverseToneMapping with an account of the call in `report` (may be null,
// which is inverseToneMapping itself). Behaviour and log are the same.
int32_t reportedInverseToneMapping(ItmContext* context, const FrameMetadata* metadata, uint32_t frameFlag,
                                   float brightnessRatio, FrameReport* report);

}  // namespace lumivex
