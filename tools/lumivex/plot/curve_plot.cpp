#include "plot/curve_plot.h"

#include <algorithm>
#include <cmath>

#include "media/srgb.h"
#include "plot/svg_text.h"

namespace lumivex::tool {
namespace {

constexpr double kWidth = 720, kHeight = 600;
// The legend sits under the x-axis label, clear of every line of the plot.
constexpr double kLeft = 80, kRight = 30, kTop = 60, kBottom = 130;

struct Axes {
    double yMax;
    double x(double v) const { return kLeft + v * (kWidth - kLeft - kRight); }
    double y(double v) const { return kHeight - kBottom - v / yMax * (kHeight - kTop - kBottom); }
};

std::string polyline(const std::vector<CurvePoint>& points, const Axes& axes, double CurvePoint::*channel,
                     const char* colour, const char* id) {
    std::string s = "<polyline id=\"" + std::string(id) + "\" fill=\"none\" stroke=\"" + colour +
                    "\" stroke-width=\"2\" points=\"";
    for (size_t k = 0; k < points.size(); ++k) {
        if (k) s += ' ';
        s += svgNumber(axes.x(points[k].input)) + "," + svgNumber(axes.y(points[k].*channel));
    }
    return s + "\"/>\n";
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
    double top = std::max(1.0, headroom);
    for (const CurvePoint& p : points) top = std::max({top, p.r, p.g, p.b});
    const double step = top <= 2.0 ? 0.25 : top <= 4.0 ? 0.5 : 1.0;
    const Axes axes{std::ceil(top / step - 1e-9) * step};

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(kWidth, 0) + "\" height=\"" +
           svgNumber(kHeight, 0) + "\" viewBox=\"0 0 " + svgNumber(kWidth, 0) + " " + svgNumber(kHeight, 0) +
           "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + svgNumber(kWidth / 2) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" +
           svgEscaped(title) + "</text>\n";

    // Grid, ticks and tick labels.
    for (int k = 0; k <= 10; k += 2) {
        const double v = k / 10.0, x = axes.x(v);
        svg += "<line x1=\"" + svgNumber(x) + "\" y1=\"" + svgNumber(axes.y(0)) + "\" x2=\"" + svgNumber(x) + "\" y2=\"" +
               svgNumber(axes.y(axes.yMax)) + "\" stroke=\"#e0e0e0\"/>\n";
        svg += "<text x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(axes.y(0) + 18) + "\" text-anchor=\"middle\">" +
               svgNumber(v, 1) + "</text>\n";
    }
    for (double v = 0; v <= axes.yMax + 1e-9; v += step) {
        const double y = axes.y(v);
        svg += "<line x1=\"" + svgNumber(axes.x(0)) + "\" y1=\"" + svgNumber(y) + "\" x2=\"" + svgNumber(axes.x(1)) +
               "\" y2=\"" + svgNumber(y) + "\" stroke=\"#e0e0e0\"/>\n";
        svg += "<text x=\"" + svgNumber(axes.x(0) - 8) + "\" y=\"" + svgNumber(y + 4) + "\" text-anchor=\"end\">" +
               svgNumber(v) + "</text>\n";
    }
    svg += "<rect x=\"" + svgNumber(axes.x(0)) + "\" y=\"" + svgNumber(axes.y(axes.yMax)) + "\" width=\"" +
           svgNumber(axes.x(1) - axes.x(0)) + "\" height=\"" + svgNumber(axes.y(0) - axes.y(axes.yMax)) +
           "\" fill=\"none\" stroke=\"black\"/>\n";
    svg += "<text id=\"x-label\" x=\"" + svgNumber((axes.x(0) + axes.x(1)) / 2) + "\" y=\"" + svgNumber(axes.y(0) + 40) +
           "\" text-anchor=\"middle\">input SDR level (linear light, SDR white = 1)</text>\n";
    svg += "<text id=\"y-label\" transform=\"translate(22," + svgNumber((axes.y(0) + axes.y(axes.yMax)) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">output level (linear light, relative to SDR white)</text>\n";

    // Display peak, identity, curve.
    svg += "<line id=\"peak\" x1=\"" + svgNumber(axes.x(0)) + "\" y1=\"" + svgNumber(axes.y(headroom)) + "\" x2=\"" +
           svgNumber(axes.x(1)) + "\" y2=\"" + svgNumber(axes.y(headroom)) +
           "\" stroke=\"#c08000\" stroke-dasharray=\"2 4\"/>\n";
    svg += "<line id=\"identity\" x1=\"" + svgNumber(axes.x(0)) + "\" y1=\"" + svgNumber(axes.y(0)) + "\" x2=\"" +
           svgNumber(axes.x(1)) + "\" y2=\"" + svgNumber(axes.y(1)) +
           "\" stroke=\"#808080\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
    const bool neutral = std::all_of(points.begin(), points.end(),
                                     [](const CurvePoint& p) { return p.r == p.g && p.g == p.b; });
    if (neutral) {
        svg += polyline(points, axes, &CurvePoint::g, "black", "curve");
    } else {
        svg += polyline(points, axes, &CurvePoint::r, "#d02020", "curve-r");
        svg += polyline(points, axes, &CurvePoint::g, "#20a020", "curve-g");
        svg += polyline(points, axes, &CurvePoint::b, "#2040d0", "curve-b");
    }
    for (const CurvePoint& p : points)
        svg += "<circle cx=\"" + svgNumber(axes.x(p.input)) + "\" cy=\"" + svgNumber(axes.y(p.g)) +
               "\" r=\"2.5\" fill=\"black\"/>\n";

    // Legend, under the plot: two entries on the first row, one on the second.
    const std::string curveText =
        neutral ? std::string("LUT output, neutral axis (R = G = B)") : std::string("LUT output R, G, B");
    const struct {
        double x, y;
        std::string stroke;
        std::string text;
    } legend[] = {
        {kLeft, axes.y(0) + 72, "stroke=\"black\" stroke-width=\"2\"", curveText},
        {kLeft + 320, axes.y(0) + 72, "stroke=\"#808080\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"",
         "identity (SDR content at SDR white)"},
        {kLeft, axes.y(0) + 96, "stroke=\"#c08000\" stroke-dasharray=\"2 4\"",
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
