// A replay as a picture: an SVG over the frame number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lumivex::tool {

struct FrameListingRow;

// Upper panel: boostRatio, headroom and the video maximum-ratio ramp, with
// a mark for every recalculated frame and every immediate one (each mark
// carries its frame number in data-frame). Lower panel: the mean absolute
// change of outputLut per frame, in codes. With `marked`, a vertical line
// (id "marked", data-frame) through both panels at that frame.
std::string replayPlotSvg(const std::vector<FrameListingRow>& rows, const std::string& title,
                          std::optional<size_t> marked = std::nullopt);

}  // namespace lumivex::tool
