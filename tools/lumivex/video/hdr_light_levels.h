// The light levels of an HDR clip, measured before it is written. HDR10's
// light levels go into the stream's header, before the first frame, yet
// are known only after the last. The engine's run over a clip is
// deterministic (a fresh session, the same frames and times), so a first
// pass runs it and the rendition over the whole clip only to measure
// MaxCLL, MaxFALL and the highest panel peak; the pass that writes makes
// the same frames. This costs a second decode and engine run, but keeps no
// frames in memory and needs no rewrite of the file.
#pragma once

#include <optional>

#include "lumivex.h"
#include "media/video_reader.h"
#include "media/video_writer.h"
#include "video/clip_outputs.h"
#include "video/clip_rendition.h"
#include "video/video_request.h"

namespace lumivex::tool {

struct ClipLightLevels {
    HdrStreamMetadata clip, side;  // what the clip and the side-by-side state
    double panelPeak = 0;          // the highest peak of the raised panel over the clip
};

// Measures the clip that `request` makes, read with `options` (which keep
// no other streams), rendered by `rendition`; warns of light the transfer
// clipped, naming the outputs.
ClipLightLevels measureClipLight(const VideoRequest& request, const VideoReaderOptions& options,
                                 ClipRendition& rendition, const std::optional<LumaHistogram>& secondary,
                                 int lutGamut, uint32_t threads);

}  // namespace lumivex::tool
