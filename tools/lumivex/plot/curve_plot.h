// The tone response of a LUT along its neutral axis, as an SVG plot.
#pragma once

#include <string>
#include <vector>

#include "cube/lut3d.h"
#include "cube/lut_table.h"

namespace lumivex::tool {

// Grid point k of the neutral axis (r = g = b = k/16, entry k x (1 + 17 + 289)):
// input = the SDR level, k/16 decoded from sRGB to linear (SDR white = 1);
// output = each code / 1023 decoded to linear, times the headroom, so again
// relative to SDR white on the raised display.
struct CurvePoint {
    double input;
    double r, g, b;
};
std::vector<CurvePoint> neutralCurve(LutView lut, double headroom);
// The same for any table, sampled at k/16 by tetrahedral interpolation.
std::vector<CurvePoint> neutralCurve(const Lut3d& lut, double headroom);

// A complete SVG document: the curve beside the identity line (SDR content
// shown at SDR white), the display peak, labelled axes. `title` goes on top.
// Throws ToolError when the headroom or a level is not a finite number.
std::string curveSvg(const std::vector<CurvePoint>& points, double headroom, const std::string& title);

}  // namespace lumivex::tool
