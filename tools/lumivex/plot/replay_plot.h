// A replay as a picture: an SVG over the frames' time, in seconds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lumivex::tool {

struct FrameListingRow;

// Upper panel: boostRatio, headroom and the video maximum-ratio ramp (on the
// frames where it caps the boost), with the frame numbers along its top.
// Under it the marks of the recalculated frames, the immediate ones and the
// changes of the brightness ratio (frame_marks.h). Lower panel: the mean
// absolute change of outputLut per frame, in codes. Both panels share the
// time axis; the lines break at pauses (replay_timeline.h).
// With `marked`, a vertical line (id "marked", data-frame) through both
// panels at that frame.
std::string replayPlotSvg(const std::vector<FrameListingRow>& rows, const std::string& title,
                          std::optional<size_t> marked = std::nullopt);

}  // namespace lumivex::tool
