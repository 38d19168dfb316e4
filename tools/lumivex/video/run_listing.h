// The last stage of the video command: the listing of the engine's run,
// one line a frame (--csv), and its plot (--plot).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "session/engine_session.h"
#include "session/frame_listing.h"
#include "support/staged_file.h"
#include "video/video_request.h"

namespace lumivex::tool {

class RunListing {
public:
    // Stages the listing (its header written) and the plot that `request`
    // asks for, of the run of `session`.
    RunListing(const VideoRequest& request, const EngineSession& session);
    // Frame `index` of the run.
    void add(size_t index, const FrameCall& call, const FrameOutcome& outcome);
    // Completes the listing and writes the plot.
    void finish();
    void stagedFiles(std::vector<StagedFile*>& into);

private:
    const VideoRequest& request_;
    std::optional<StagedFile> csv_, plot_;
    std::optional<FrameListing> listing_;
    std::vector<FrameListingRow> plotted_;
};

}  // namespace lumivex::tool
