// Delta E ITP between two pictures of the same size, pixel by pixel, and the
// figures over them.
#pragma once

#include <vector>

#include "metrics/light_view.h"

namespace lumivex::tool {

struct DeltaEFigures {
    double mean = 0;
    // Nearest-rank percentiles: the smallest difference that at least 95 %
    // (99 %) of the pixels do not exceed.
    double p95 = 0, p99 = 0;
    // Shares 0..1 of the pixels whose difference is above 1 and above 5.
    double shareAbove1 = 0, shareAbove5 = 0;
};

// The difference of each pixel, in pixel order. Refuses (ToolError)
// pictures of different sizes or an empty one.
std::vector<double> deltaEItpMap(const LightView& a, const LightView& b);
// The figures over the differences of a map (at least one).
DeltaEFigures deltaEFiguresOf(const std::vector<double>& differences);
// Both at once.
DeltaEFigures deltaEItpFigures(const LightView& a, const LightView& b);

}  // namespace lumivex::tool
