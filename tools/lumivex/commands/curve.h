// The curve command: the tone response of a LUT as an SVG plot, from a
// picture run through the engine with the preview's options, or from any
// .cube file and the headroom it was built for.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "session/metadata_options.h"

namespace lumivex::tool {

struct CurveRequest {
    std::string picture;
    std::string secondary;
    FrameSettings settings;
    int frames = 1;
    std::string cube;
    std::optional<double> headroom;
    std::string output = "curve.svg";
};

// Writes the SVG (whole or not at all) and reports to `report`.
void runCurve(const CurveRequest& request, std::FILE* report, const std::string& reportName = "standard output");

}  // namespace lumivex::tool
