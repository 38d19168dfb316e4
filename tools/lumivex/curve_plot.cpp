/*
 * Samples a LUT along its neutral axis, where R = G = B, and draws the result as an SVG text. Both
 * neutralCurve overloads return linear-light points at the same grid inputs, with outputs that
 * reach headroom at full scale, so curveSvg need not know which kind of LUT they came from.
 * curveSvg fixes the y range first, because everything inside the plot is placed through Axes. It
 * then appends elements from back to front, since SVG paints later elements over earlier ones.
 */
#include "lumivex/curve_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lumivex/srgb.h"

namespace lumivex::tool {
namespace {

// With the margins below, the plot area is 610 wide and 410 high.
constexpr double kWidth = 720, kHeight = 600;
// The legend sits under the x-axis label, clear of every line of the plot.
constexpr double kLeft = 80, kRight = 30, kTop = 60, kBottom = 130;

std::string number(double v, int decimals = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Each character is replaced once and the output is not scanned again, so the '&' of an inserted
// entity stays intact: "a<b & c" becomes "a&lt;b &amp; c".
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Maps data to SVG coordinates. SVG's y grows downwards, so y() subtracts from the bottom edge:
// with yMax 2, level 0 lies at 470, 1 at 265 and 2 at 60. yMax must not be zero; curveSvg keeps it
// at 1 or more.
struct Axes {
    double yMax;
    double x(double v) const { return kLeft + v * (kWidth - kLeft - kRight); }
    double y(double v) const { return kHeight - kBottom - v / yMax * (kHeight - kTop - kBottom); }
};

// The member pointer picks the channel to plot, so one function serves the single neutral curve
// and the three coloured ones.
std::string polyline(const std::vector<CurvePoint>& points, const Axes& axes, double CurvePoint::*channel,
                     const char* colour, const char* id) {
    std::string s = "<polyline id=\"" + std::string(id) + "\" fill=\"none\" stroke=\"" + colour +
                    "\" stroke-width=\"2\" points=\"";
    for (size_t k = 0; k < points.size(); ++k) {
        if (k) s += ' ';
        s += number(axes.x(points[k].input)) + "," + number(axes.y(points[k].*channel));
    }
    return s + "\"/>\n";
}

}  // namespace

std::vector<CurvePoint> neutralCurve(LutView lut, double headroom) {
    std::vector<CurvePoint> points;
    for (int k = 0; k < kGrid; ++k) {
        const LutEntry& e = lut[lutIndex(k, k, k)];
        // The code is an sRGB-encoded fraction of the display peak, so full code 1023 decodes to 1
        // and lands on headroom.
        const auto level = [headroom](uint32_t code) { return srgbToLinear(code / kMaxCode) * headroom; };
        // The input is decoded as well, which puts both axes in linear light; grid step 8, encoded
        // 0.5, is plotted near 0.214.
        points.push_back({srgbToLinear(k / 16.0), level(e.r), level(e.g), level(e.b)});
    }
    return points;
}

std::vector<CurvePoint> neutralCurve(const Lut3d& lut, double headroom) {
    std::vector<CurvePoint> points;
    // Dividing by scale brings the LUT's own units to 0..1. The clamp keeps values outside that
    // range from leaving the span between 0 and headroom.
    const auto level = [&](double value) { return srgbToLinear(std::clamp(value / lut.scale, 0.0, 1.0)) * headroom; };
    for (int k = 0; k < kGrid; ++k) {
        const double v = k / 16.0;
        // Sampling rather than indexing lets a LUT of another size be plotted at the same inputs
        // as the code table.
        const auto out = lut.sample(v, v, v, Interpolation::Tetrahedral);
        points.push_back({srgbToLinear(v), level(out[0]), level(out[1]), level(out[2])});
    }
    return points;
}

std::string curveSvg(const std::vector<CurvePoint>& points, double headroom, const std::string& title) {
    // Starting from at least 1 leaves room for the identity line, which ends at level 1; headroom
    // leaves room for the peak line.
    double top = std::max(1.0, headroom);
    for (const CurvePoint& p : points) top = std::max({top, p.r, p.g, p.b});
    const double step = top <= 2.0 ? 0.25 : top <= 4.0 ? 0.5 : 1.0;
    // Rounds the top up to a whole step: headroom 1.6 with step 0.25 is 6.4 steps, so 7 steps and
    // yMax 1.75, if no point lies higher. The 1e-9 keeps rounding noise from adding an empty step.
    const Axes axes{std::ceil(top / step - 1e-9) * step};

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth, 0) + "\" height=\"" +
           number(kHeight, 0) + "\" viewBox=\"0 0 " + number(kWidth, 0) + " " + number(kHeight, 0) +
           "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + number(kWidth / 2) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" +
           escaped(title) + "</text>\n";

    // Grid, ticks and tick labels.
    for (int k = 0; k <= 10; k += 2) {
        // Counting in integers avoids drift, and the last vertical line falls exactly on 1.
        const double v = k / 10.0, x = axes.x(v);
        svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(axes.y(0)) + "\" x2=\"" + number(x) + "\" y2=\"" +
               number(axes.y(axes.yMax)) + "\" stroke=\"#e0e0e0\"/>\n";
        svg += "<text x=\"" + number(x) + "\" y=\"" + number(axes.y(0) + 18) + "\" text-anchor=\"middle\">" +
               number(v, 1) + "</text>\n";
    }
    // The steps 0.25, 0.5 and 1 are exact in binary, so repeated adding does not drift and the
    // last line falls on yMax.
    for (double v = 0; v <= axes.yMax + 1e-9; v += step) {
        const double y = axes.y(v);
        svg += "<line x1=\"" + number(axes.x(0)) + "\" y1=\"" + number(y) + "\" x2=\"" + number(axes.x(1)) +
               "\" y2=\"" + number(y) + "\" stroke=\"#e0e0e0\"/>\n";
        svg += "<text x=\"" + number(axes.x(0) - 8) + "\" y=\"" + number(y + 4) + "\" text-anchor=\"end\">" +
               number(v) + "</text>\n";
    }
    svg += "<rect x=\"" + number(axes.x(0)) + "\" y=\"" + number(axes.y(axes.yMax)) + "\" width=\"" +
           number(axes.x(1) - axes.x(0)) + "\" height=\"" + number(axes.y(0) - axes.y(axes.yMax)) +
           "\" fill=\"none\" stroke=\"black\"/>\n";
    svg += "<text id=\"x-label\" x=\"" + number((axes.x(0) + axes.x(1)) / 2) + "\" y=\"" + number(axes.y(0) + 40) +
           "\" text-anchor=\"middle\">input SDR level (linear light, SDR white = 1)</text>\n";
    svg += "<text id=\"y-label\" transform=\"translate(22," + number((axes.y(0) + axes.y(axes.yMax)) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">output level (linear light, relative to SDR white)</text>\n";

    // Display peak, identity, curve.
    svg += "<line id=\"peak\" x1=\"" + number(axes.x(0)) + "\" y1=\"" + number(axes.y(headroom)) + "\" x2=\"" +
           number(axes.x(1)) + "\" y2=\"" + number(axes.y(headroom)) +
           "\" stroke=\"#c08000\" stroke-dasharray=\"2 4\"/>\n";
    svg += "<line id=\"identity\" x1=\"" + number(axes.x(0)) + "\" y1=\"" + number(axes.y(0)) + "\" x2=\"" +
           number(axes.x(1)) + "\" y2=\"" + number(axes.y(1)) +
           "\" stroke=\"#808080\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
    // Exact comparison works for the code table, because equal codes go through the same
    // arithmetic. For interpolated values even a tiny difference selects three curves. With no
    // points, all_of is true.
    const bool neutral = std::all_of(points.begin(), points.end(),
                                     [](const CurvePoint& p) { return p.r == p.g && p.g == p.b; });
    if (neutral) {
        svg += polyline(points, axes, &CurvePoint::g, "black", "curve");
    } else {
        svg += polyline(points, axes, &CurvePoint::r, "#d02020", "curve-r");
        svg += polyline(points, axes, &CurvePoint::g, "#20a020", "curve-g");
        svg += polyline(points, axes, &CurvePoint::b, "#2040d0", "curve-b");
    }
    // The dots mark the sampled inputs and follow green, which is the whole curve when the axis is
    // neutral.
    for (const CurvePoint& p : points)
        svg += "<circle cx=\"" + number(axes.x(p.input)) + "\" cy=\"" + number(axes.y(p.g)) +
               "\" r=\"2.5\" fill=\"black\"/>\n";

    // Legend, under the plot: two entries on the first row, one on the second.
    const std::string curveText =
        neutral ? std::string("LUT output, neutral axis (R = G = B)") : std::string("LUT output R, G, B");
    // The rows sit 72 and 96 below the plot, at y 542 and 566, inside the 600 high drawing. The
    // identity and peak strokes repeat those drawn above and must change together with them.
    const struct {
        double x, y;
        std::string stroke;
        std::string text;
    } legend[] = {
        {kLeft, axes.y(0) + 72, "stroke=\"black\" stroke-width=\"2\"", curveText},
        {kLeft + 320, axes.y(0) + 72, "stroke=\"#808080\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"",
         "identity (SDR content at SDR white)"},
        {kLeft, axes.y(0) + 96, "stroke=\"#c08000\" stroke-dasharray=\"2 4\"",
         "display peak (headroom " + number(headroom, 3) + ")"},
    };
    svg += "<g id=\"legend\">\n";
    for (const auto& e : legend) {
        svg += "<line x1=\"" + number(e.x) + "\" y1=\"" + number(e.y) + "\" x2=\"" + number(e.x + 28) + "\" y2=\"" +
               number(e.y) + "\" " + e.stroke + "/>\n";
        // The text is escaped but e.stroke above is not, since it is ready-made attribute syntax
        // whose quotes must survive.
        svg += "<text x=\"" + number(e.x + 36) + "\" y=\"" + number(e.y + 4) + "\">" + escaped(e.text) + "</text>\n";
    }
    svg += "</g>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace lumivex::tool
