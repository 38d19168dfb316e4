#include "plot/curve_plot.h"

#include <algorithm>
#include <cmath>

#include "media/srgb.h"
#include "plot/svg_axes.h"
#include "plot/svg_text.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

constexpr double kWidth = 720, kHeight = 600;
// The legend sits under the x-axis label, clear of every line of the plot.
constexpr double kLeft = 80, kRight = 30, kTop = 60, kBottom = 130;

std::string polyline(const std::vector<CurvePoint>& points, const Scale& x, const Scale& y,
                     double CurvePoint::*channel, const char* colour, const char* id) {
    std::vector<std::pair<double, double>> at;
    for (const CurvePoint& p : points) at.emplace_back(x.at(p.input), y.at(p.*channel));
    return svgPolyline(id, colour, "2", "", at);
}

}  // namespace

std::vector<CurvePoint> neutralCurve(LutView lut, double headroom) {
    std::vector<CurvePoint> points;
    for (int k = 0; k < kGrid; ++k) {
        const LutEntry& e = lut[lutIndex(k, k, k)];
        const auto level = [headroom](uint32_t code) { return srgbToLinear(code / kMaxCode) * headroom; };
        points.push_back({srgbToLinear(k / 16.0), level(e.r), level(e.g), level(e.b)});
    }
    return points;
}

std::vector<CurvePoint> neutralCurve(const Lut3d& lut, double headroom) {
    std::vector<CurvePoint> points;
    const auto level = [&](double value) { return srgbToLinear(std::clamp(value / lut.scale, 0.0, 1.0)) * headroom; };
    for (int k = 0; k < kGrid; ++k) {
        const double v = k / 16.0;
        const auto out = lut.sample(v, v, v, Interpolation::Tetrahedral);
        points.push_back({srgbToLinear(v), level(out[0]), level(out[1]), level(out[2])});
    }
    return points;
}

std::string curveSvg(const std::vector<CurvePoint>& points, double headroom, const std::string& title) {
    const bool finite = std::isfinite(headroom) && std::all_of(points.begin(), points.end(), [](const CurvePoint& p) {
        return std::isfinite(p.input) && std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b);
    });
    if (!finite) throw ToolError("the tone curve cannot be drawn: the headroom or a level is not a finite number");
    double top = std::max(1.0, headroom);
    for (const CurvePoint& p : points) top = std::max({top, p.r, p.g, p.b});
    // Quarters and halves for the usual headrooms, else 1, 2 or 5 times a
    // power of ten: a few lines, however high the headroom.
    const double step = top <= 2.0 ? 0.25 : top <= 4.0 ? 0.5 : niceStep(top, 8);
    const double yMax = std::ceil(top / step - 1e-9) * step;
    const Scale x{0, 1, kLeft, kWidth - kRight};
    const Scale y{0, yMax, kHeight - kBottom, kTop};

    std::string svg = svgOpen(kWidth, kHeight, 13);
    svg += "<text x=\"" + svgNumber(kWidth / 2) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" +
           svgEscaped(title) + "</text>\n";

    // Grid, ticks and tick labels.
    svg += tickGrid(x, 0.2, y.at(0), y.at(yMax), "#e0e0e0", y.at(0) + 18, 1);
    svg += valueGrid(y, step, x.at(0), x.at(1), 8, 2);
    svg += panelFrame(x.at(0), y.at(yMax), x.at(1), y.at(0));
    svg += "<text id=\"x-label\" x=\"" + svgNumber((x.at(0) + x.at(1)) / 2) + "\" y=\"" + svgNumber(y.at(0) + 40) +
           "\" text-anchor=\"middle\">input SDR level (linear light, SDR white = 1)</text>\n";
    svg += "<text id=\"y-label\" transform=\"translate(22," + svgNumber((y.at(0) + y.at(yMax)) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">output level (linear light, relative to SDR white)</text>\n";

    // Display peak, identity, curve.
    svg += "<line id=\"peak\" x1=\"" + svgNumber(x.at(0)) + "\" y1=\"" + svgNumber(y.at(headroom)) + "\" x2=\"" +
           svgNumber(x.at(1)) + "\" y2=\"" + svgNumber(y.at(headroom)) +
           "\" stroke=\"#c08000\" stroke-dasharray=\"2 4\"/>\n";
    svg += "<line id=\"identity\" x1=\"" + svgNumber(x.at(0)) + "\" y1=\"" + svgNumber(y.at(0)) + "\" x2=\"" +
           svgNumber(x.at(1)) + "\" y2=\"" + svgNumber(y.at(1)) +
           "\" stroke=\"#808080\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
    const bool neutral = std::all_of(points.begin(), points.end(),
                                     [](const CurvePoint& p) { return p.r == p.g && p.g == p.b; });
    if (neutral) {
        svg += polyline(points, x, y, &CurvePoint::g, "black", "curve");
    } else {
        svg += polyline(points, x, y, &CurvePoint::r, "#d02020", "curve-r");
        svg += polyline(points, x, y, &CurvePoint::g, "#20a020", "curve-g");
        svg += polyline(points, x, y, &CurvePoint::b, "#2040d0", "curve-b");
    }
    for (const CurvePoint& p : points)
        svg += "<circle cx=\"" + svgNumber(x.at(p.input)) + "\" cy=\"" + svgNumber(y.at(p.g)) +
               "\" r=\"2.5\" fill=\"black\"/>\n";

    // Legend, under the plot: two entries on the first row, one on the second.
    const std::string curveText =
        neutral ? std::string("LUT output, neutral axis (R = G = B)") : std::string("LUT output R, G, B");
    const struct {
        double x, y;
        std::string stroke;
        std::string text;
    } legend[] = {
        {kLeft, y.at(0) + 72, "stroke=\"black\" stroke-width=\"2\"", curveText},
        {kLeft + 320, y.at(0) + 72, "stroke=\"#808080\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"",
         "identity (SDR content at SDR white)"},
        {kLeft, y.at(0) + 96, "stroke=\"#c08000\" stroke-dasharray=\"2 4\"",
         "display peak (headroom " + svgNumber(headroom, 3) + ")"},
    };
    svg += "<g id=\"legend\">\n";
    for (const auto& e : legend) {
        svg += "<line x1=\"" + svgNumber(e.x) + "\" y1=\"" + svgNumber(e.y) + "\" x2=\"" + svgNumber(e.x + 28) + "\" y2=\"" +
               svgNumber(e.y) + "\" " + e.stroke + "/>\n";
        svg += "<text x=\"" + svgNumber(e.x + 36) + "\" y=\"" + svgNumber(e.y + 4) + "\">" + svgEscaped(e.text) + "</text>\n";
    }
    svg += "</g>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace lumivex::tool
