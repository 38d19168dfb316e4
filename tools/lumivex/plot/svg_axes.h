// The pieces both SVG plots are drawn with: a linear scale from data to
// pixels, tick steps, the document's start, grid lines with their labels,
// a panel's frame, a polyline and a path of several lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumivex::tool {

// Data from..to onto pixels low..high (low is the pixel of `from`; for a
// y axis low is the bottom, so it is the larger pixel).
struct Scale {
    double from, to;
    double low, high;
    double at(double v) const { return low + (v - from) / (to - from) * (high - low); }
};

// The most grid lines one axis draws: a step too fine for its range is
// widened to a nice one, so that the size of a plot never follows the data.
inline constexpr int kMaxGridLines = 50;

// A tick step of 1, 2 or 5 times a power of ten giving about `count` ticks
// (at most 2.5 x count of them); 1 for a range that is not a positive
// finite number.
double niceStep(double range, int count);

// The values of the grid lines from `from` to `to` of a scale: from,
// from + step, ... (each a whole multiple of the step past `from`), at most
// kMaxGridLines of them (a finer step is replaced by niceStep(range, 8)).
// None for a range or step that is not finite.
std::vector<double> gridValues(double from, double to, double step);

// The XML declaration, the svg element (`fontSize` its default text size)
// and a white background.
std::string svgOpen(double width, double height, int fontSize);

// Horizontal grid lines from x0 to x1 at the gridValues of the y scale, each labelled with its value (`decimals` of them)
// `labelGap` pixels left of x0.
std::string valueGrid(const Scale& y, double step, double x0, double x1, double labelGap, int decimals);

// Vertical grid lines from y1 to y2 at the gridValues of the x scale, in `stroke`, each labelled with its value under it at labelY.
std::string tickGrid(const Scale& x, double step, double y1, double y2, const char* stroke, double labelY,
                     int decimals);

// The black outline of a panel from (x0, y0) to (x1, y1).
std::string panelFrame(double x0, double y0, double x1, double y1);

// A polyline through pixel points; `strokeWidth` as written ("2", "1.5"),
// `dash` a stroke-dasharray or empty.
std::string svgPolyline(const std::string& id, const std::string& colour, const std::string& strokeWidth,
                        const std::string& dash, const std::vector<std::pair<double, double>>& points);

// A path of separate lines (each a list of pixel points; a line of one point
// is drawn as a dot by the round caps), `attributes` its stroke and the rest,
// written as given.
std::string svgPath(const std::string& id, const std::string& attributes,
                    const std::vector<std::vector<std::pair<double, double>>>& lines);

}  // namespace lumivex::tool
