// A replay as a picture: an SVG over the frame number.
#pragma once

#include <string>
#include <vector>

namespace lumivex::tool {

struct FrameListingRow;

// Upper panel: boostRatio, headroom and the video maximum-ratio ramp, with
// a mark for every recalculated frame and every immediate one (each mark
// carries its frame number in data-frame). Lower panel: the mean absolute
// change of outputLut per frame, in codes.
std::string replayPlotSvg(const std::vector<FrameListingRow>& rows, const std::string& title);

}  // namespace lumivex::tool
