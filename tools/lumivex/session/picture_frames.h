// A picture as engine input: its histograms in the metadata of one or more
// frames, run through a fresh context. The first frame is stamped
// kFirstFrameTime, each further one kFrameInterval later.
#pragma once

#include <memory>

#include <vector>

#include "session/engine_session.h"
#include "session/frame_listing.h"
#include "session/metadata_options.h"

namespace lumivex::tool {

inline constexpr int64_t kFirstFrameTime = 1000000;
inline constexpr int64_t kFrameInterval = 33333;

struct PictureRun {
    std::unique_ptr<EngineSession> session;
    FrameOutcome last;  // outcome of the last frame
};

// Throws ToolError when the settings do not fit together or the engine
// rejects a frame. With `rows`, each frame's listing row is added to it, as
// replay lists a recording of these frames, one a line.
PictureRun runPictureFrames(const LumaHistogram& primary, const LumaHistogram& secondary,
                            const FrameSettings& settings, int frames,
                            std::vector<FrameListingRow>* rows = nullptr);

// "rc 0, recalculated, immediate, boostRatio 1.7, headroom 1.7"
std::string describeOutcome(const FrameOutcome& outcome);

}  // namespace lumivex::tool
