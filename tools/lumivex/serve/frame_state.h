// The engine's state at the frame a request names: for a picture one fresh
// context through initItm and one frame (runPictureFrames, as preview runs
// it); for a recording every frame up to it through one context at their
// time stamps (as replay runs them, from the nearest checkpoint); for a clip
// every frame at its presentation time with the settings asked for (as the
// video command runs them; a run with the same settings as the latest goes
// on from its nearest checkpoint). Each run takes its turn at the engine.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cube/lut_table.h"
#include "serve/explore_sources.h"
#include "serve/query_parameters.h"
#include "session/engine_session.h"
#include "session/frame_listing.h"

namespace lumivex::tool {

// The engine's state after the frame asked for, and what the frame shows.
struct FrameState {
    LutCodes lut{};
    std::string context;  // the engine's whole context after the frame, byte for byte
    double headroom = 1;
    float baseScale = 1, boostGain = 0;
    FrameListingRow row;
    std::vector<BoostLimit> limits;
    std::shared_ptr<const LoadedPicture> picture;  // null: the frame names none
    std::filesystem::path picturePath;
    std::string title;
    size_t frames = 1;
    std::shared_ptr<const LoadedRecording> recording;
    bool clip = false;                  // the picture is the clip's frame row.frame
    std::vector<FrameListingRow> rows;  // a clip's whole run, for its plot
};

// Throws Refusal for a source or frame that does not exist or a frame the
// engine rejects, ToolError when a file cannot be read.
FrameState runToFrame(ExploreSources& sources, const ExploreQuery& query);

}  // namespace lumivex::tool
