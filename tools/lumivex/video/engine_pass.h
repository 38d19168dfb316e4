// The second stage of the video command: one pass of the engine over the
// clip, frame by frame, the replay clock at each frame's presentation time
// and the settings of the ratio track where one is given.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "lumivex.h"
#include "media/video_reader.h"
#include "session/engine_session.h"
#include "session/metadata_options.h"
#include "support/progress.h"
#include "video/frame_decoding.h"
#include "video/video_request.h"

namespace lumivex::tool {

// What a frame the engine ran on goes on to: its index, the frame, the
// settings it ran with, what the engine did and the call it was given.
using EngineFrameSink = std::function<void(size_t index, const DecodedFrame& frame, const FrameSettings& settings,
                                           const FrameOutcome& outcome, const FrameCall& call)>;

// Runs `session` over the frames of `source` (the histograms counted on
// `threads` threads), with `secondary` as each frame's secondary histogram
// (else the frame's own), advancing `progress` a frame at a time. Throws
// ToolError for a track whose setting --hdr cannot take and for a frame the
// engine rejects. Returns the number of frames.
size_t runEnginePass(const VideoRequest& request, VideoReader& source, EngineSession& session,
                     const std::optional<LumaHistogram>& secondary, uint32_t threads, Progress& progress,
                     const EngineFrameSink& onFrame);

}  // namespace lumivex::tool
