#include "plot/replay_plot.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "plot/svg_axes.h"
#include "plot/svg_text.h"
#include "session/frame_listing.h"

namespace lumivex::tool {
namespace {

constexpr double kWidth = 960, kHeight = 620;
constexpr double kLeft = 70, kRight = 30;
constexpr double kTopPanelTop = 76, kTopPanelBottom = 360;
constexpr double kMarkTop = 372, kMarkBottom = 400;
constexpr double kLowPanelTop = 430, kLowPanelBottom = 560;

// A polyline through (frame, value), leaving out points inside runs of one
// value so that long steady stretches cost two points.
std::string series(const std::vector<FrameListingRow>& rows, const Scale& x, const Scale& y,
                   double (*value)(const FrameListingRow&), const char* id, const char* colour, const char* dash) {
    // Values beyond the scale are drawn at its edge.
    const auto clamped = [&](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, y.from, y.to); };
    std::vector<std::pair<double, double>> points;
    for (size_t k = 0; k < rows.size(); ++k) {
        const double v = value(rows[k]);
        const bool inRun = k > 0 && k + 1 < rows.size() && value(rows[k - 1]) == v && value(rows[k + 1]) == v;
        if (!inRun) points.emplace_back(x.at(static_cast<double>(rows[k].frame)), y.at(clamped(v)));
    }
    return svgPolyline(id, colour, "1.5", dash, points);
}

double boost(const FrameListingRow& r) { return r.boostRatio; }
double headroom(const FrameListingRow& r) { return r.headroom; }
double ramp(const FrameListingRow& r) { return r.rampedMaxRatio; }
double change(const FrameListingRow& r) { return r.lutChange; }

}  // namespace

std::string replayPlotSvg(const std::vector<FrameListingRow>& rows, const std::string& title,
                          std::optional<size_t> marked) {
    const double lastFrame = rows.empty() ? 1.0 : std::max<double>(1.0, static_cast<double>(rows.back().frame));
    const Scale x{0, lastFrame, kLeft, kWidth - kRight};
    double top = 1.0, topChange = 0.0;
    for (const FrameListingRow& r : rows) {
        for (double v : {boost(r), headroom(r), ramp(r)})
            if (std::isfinite(v)) top = std::max(top, v);
        // The first frame's change, from initItm's neutral table, would
        // dwarf the rest: the scale is set by the later frames.
        if (std::isfinite(r.lutChange) && (r.frame > 0 || rows.size() == 1)) topChange = std::max(topChange, r.lutChange);
    }
    const double ratioStep = niceStep(top, 6);
    const Scale y{0, std::ceil(top / ratioStep - 1e-9) * ratioStep, kTopPanelBottom, kTopPanelTop};
    const double changeStep = topChange > 0 ? niceStep(topChange, 3) : 1.0;
    const Scale yc{0, std::max(1.0, std::ceil(topChange / changeStep - 1e-9)) * changeStep, kLowPanelBottom, kLowPanelTop};

    std::string svg = svgOpen(kWidth, kHeight, 12);
    svg += "<text x=\"" + svgNumber(kWidth / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" + svgEscaped(title) +
           "</text>\n";

    // Frame axis: ticks under the lower panel, grid lines through both.
    svg += tickGrid(x, niceStep(lastFrame, 8), kTopPanelTop, kLowPanelBottom, "#f0f0f0", kLowPanelBottom + 16, 0);
    svg += "<text x=\"" + svgNumber((x.low + x.high) / 2) + "\" y=\"" + svgNumber(kLowPanelBottom + 36) +
           "\" text-anchor=\"middle\">frame</text>\n";

    // Upper panel.
    svg += valueGrid(y, ratioStep, x.low, x.high, 6, ratioStep < 1 ? 2 : 1);
    svg += panelFrame(x.low, kTopPanelTop, x.high, kTopPanelBottom);
    svg += "<text transform=\"translate(18," + svgNumber((kTopPanelTop + kTopPanelBottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">ratio</text>\n";
    svg += series(rows, x, y, ramp, "ramp", "#c08000", "5 3");
    svg += series(rows, x, y, headroom, "headroom", "#2040d0", "");
    svg += series(rows, x, y, boost, "boostRatio", "black", "");

    // Marks: recalculated frames as ticks, immediate ones as red dots.
    svg += "<text x=\"" + svgNumber(x.low - 6) + "\" y=\"" + svgNumber((kMarkTop + kMarkBottom) / 2 + 4) +
           "\" text-anchor=\"end\" font-size=\"10\">recalc.</text>\n";
    svg += "<g id=\"recalculated\" stroke=\"#208020\">\n";
    for (const FrameListingRow& r : rows)
        if (r.recalculated)
            svg += "<line data-frame=\"" + std::to_string(r.frame) + "\" x1=\"" + svgNumber(x.at(static_cast<double>(r.frame))) +
                   "\" y1=\"" + svgNumber(kMarkTop) + "\" x2=\"" + svgNumber(x.at(static_cast<double>(r.frame))) + "\" y2=\"" +
                   svgNumber(kMarkBottom) + "\"/>\n";
    svg += "</g>\n<g id=\"immediate\" fill=\"#d02020\">\n";
    for (const FrameListingRow& r : rows)
        if (r.immediate)
            svg += "<circle data-frame=\"" + std::to_string(r.frame) + "\" cx=\"" +
                   svgNumber(x.at(static_cast<double>(r.frame))) + "\" cy=\"" + svgNumber(kMarkTop - 4) + "\" r=\"3\"/>\n";
    svg += "</g>\n";

    // Lower panel.
    svg += valueGrid(yc, changeStep, x.low, x.high, 6, changeStep < 1 ? 2 : 0);
    svg += panelFrame(x.low, kLowPanelTop, x.high, kLowPanelBottom);
    svg += "<text transform=\"translate(18," + svgNumber((kLowPanelTop + kLowPanelBottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" font-size=\"11\">LUT change</text>\n";
    svg += series(rows, x, yc, change, "lutChange", "#803080", "");
    if (!rows.empty() && rows.front().lutChange > yc.to)
        svg += "<text x=\"" + svgNumber(x.low + 6) + "\" y=\"" + svgNumber(kLowPanelTop + 12) +
               "\" font-size=\"10\">frame 0: " + svgNumber(rows.front().lutChange, 1) + " codes, off the scale</text>\n";

    if (marked) {
        const std::string at = svgNumber(x.at(static_cast<double>(*marked)));
        svg += "<line id=\"marked\" data-frame=\"" + std::to_string(*marked) + "\" x1=\"" + at + "\" y1=\"" +
               svgNumber(kTopPanelTop) + "\" x2=\"" + at + "\" y2=\"" + svgNumber(kLowPanelBottom) +
               "\" stroke=\"#e03000\" stroke-width=\"2\" opacity=\"0.7\"/>\n";
    }

    // Legend, above the upper panel.
    struct Entry {
        const char* colour;
        const char* dash;
        const char* text;
    };
    const Entry entries[] = {{"black", "", "boostRatio"},
                             {"#2040d0", "", "headroom"},
                             {"#c08000", "5 3", "video maximum-ratio ramp"},
                             {"#208020", "", "recalculated (tick)"},
                             {"#d02020", "", "immediate (dot)"},
                             {"#803080", "", "mean |LUT change| per frame, codes"}};
    svg += "<g id=\"legend\">\n";
    for (size_t k = 0; k < std::size(entries); ++k) {
        const Entry& e = entries[k];
        const double lx = kLeft + static_cast<double>(k % 3) * 290, ly = 40 + static_cast<double>(k / 3) * 16;
        svg += "<line x1=\"" + svgNumber(lx) + "\" y1=\"" + svgNumber(ly) + "\" x2=\"" + svgNumber(lx + 20) + "\" y2=\"" +
               svgNumber(ly) + "\" stroke=\"" + e.colour + "\" stroke-width=\"2\"" +
               (e.dash[0] ? std::string(" stroke-dasharray=\"") + e.dash + "\"" : "") + "/>\n";
        svg += "<text x=\"" + svgNumber(lx + 26) + "\" y=\"" + svgNumber(ly + 4) + "\" font-size=\"11\">" + e.text + "</text>\n";
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace lumivex::tool
