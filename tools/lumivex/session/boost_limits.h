// Which limits held a recalculated frame's boost ratio below the display's
// min(headroom, 8), read from what the engine left and logged: frame status
// 0, the video maximum-ratio ramp, the logistic cap (scene byte 1), in
// camera preview the highlight cap (zoom 1000 and up) or the align cap, and
// the content-based choice of the curve path.
#pragma once

#include <string>
#include <vector>

#include "session/engine_session.h"

namespace lumivex::tool {

struct BoostLimit {
    std::string name;  // "status 0", "video ramp", "logistic", "highlight", "align", "content"
    float ratio = 0;   // the boost ratio it allowed
};

// In the order the engine applies them; empty for a frame that was not
// recalculated or whose boost nothing held back.
// `metadata` is the frame's block as the session ran it.
std::vector<BoostLimit> boostLimitsOf(const FrameMetadata& metadata, const FrameOutcome& outcome,
                                      const EngineSession& session);

}  // namespace lumivex::tool
