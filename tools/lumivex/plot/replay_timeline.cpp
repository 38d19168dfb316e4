#include "plot/replay_timeline.h"

#include <algorithm>
#include <cmath>

#include "plot/svg_text.h"
#include "session/engine_session.h"
#include "session/frame_listing.h"

namespace lumivex::tool {
namespace {

constexpr double kMicros = 1e6;

// Decimals enough to tell ticks `step` apart (0.5 -> 1, 0.25 -> 2).
int decimalsFor(double step) {
    int decimals = 0;
    while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    return decimals;
}

}  // namespace

ReplayTimeline replayTimeline(const std::vector<FrameListingRow>& rows, double left, double right) {
    ReplayTimeline t;
    if (rows.empty()) {
        t.scale = Scale{0, 1, left, right};
        return t;
    }
    std::vector<int64_t> latest(rows.size());
    int64_t top = rows.front().time;
    t.runStarts.push_back(0);
    for (size_t k = 0; k < rows.size(); ++k) {
        if (k > 0 && rows[k].time - top >= kEnginePauseMicros) t.runStarts.push_back(k);
        top = std::max(top, rows[k].time);
        latest[k] = top;
    }
    const double span = static_cast<double>(latest.back() - rows.front().time) / kMicros;
    t.bySeconds = span > 0;
    t.x.resize(rows.size());
    if (t.bySeconds) {
        t.scale = Scale{0, span, left, right};
        for (size_t k = 0; k < rows.size(); ++k)
            t.x[k] = t.scale.at(static_cast<double>(latest[k] - rows.front().time) / kMicros);
    } else {
        t.scale = Scale{0, std::max(1.0, static_cast<double>(rows.back().frame)), left, right};
        for (size_t k = 0; k < rows.size(); ++k) t.x[k] = t.scale.at(static_cast<double>(rows[k].frame));
    }
    return t;
}

std::string timeAxisSvg(const ReplayTimeline& timeline, double y1, double y2, double labelY) {
    const Scale& x = timeline.scale;
    const double step = timeline.bySeconds ? niceStep(x.to - x.from, 8) : std::max(1.0, niceStep(x.to - x.from, 8));
    const int decimals = decimalsFor(step);
    std::string s = "<g id=\"timeAxis\">\n";
    // Whole multiples of the step, so that no label carries rounding.
    const long last = static_cast<long>(std::floor(x.to / step + 1e-6));
    for (long k = 0; k <= last; ++k) {
        const double v = static_cast<double>(k) * step, px = x.at(v);
        s += "<line data-value=\"" + svgNumber(v, decimals) + "\" x1=\"" + svgNumber(px) + "\" y1=\"" + svgNumber(y1) +
             "\" x2=\"" + svgNumber(px) + "\" y2=\"" + svgNumber(y2) + "\" stroke=\"#e8e8e8\"/>\n";
        s += "<text x=\"" + svgNumber(px) + "\" y=\"" + svgNumber(labelY) + "\" text-anchor=\"middle\">" +
             svgNumber(v, decimals) + "</text>\n";
    }
    s += "<text x=\"" + svgNumber((x.low + x.high) / 2) + "\" y=\"" + svgNumber(labelY + 20) +
         "\" text-anchor=\"middle\">" + (timeline.bySeconds ? "time (s)" : "frame") + "</text>\n";
    return s + "</g>\n";
}

std::string frameAxisSvg(const ReplayTimeline& timeline, const std::vector<FrameListingRow>& rows, double y,
                         double labelGap) {
    if (!timeline.bySeconds) return {};
    constexpr double kLabelRoom = 34;  // pixels between the centres of two labels
    const double step = std::max(1.0, niceStep(static_cast<double>(rows.back().frame), 8));
    std::string s = "<g id=\"frameAxis\" fill=\"#707070\" stroke=\"#707070\" font-size=\"10\">\n";
    s += "<text x=\"" + svgNumber(timeline.scale.low - 6) + "\" y=\"" + svgNumber(y - labelGap) +
         "\" text-anchor=\"end\" stroke=\"none\">frame</text>\n";
    double previous = -1e9;
    size_t k = 0;
    for (double f = 0; f <= static_cast<double>(rows.back().frame); f += step) {
        // The row of frame f (rows are in frame order).
        while (k + 1 < rows.size() && static_cast<double>(rows[k].frame) < f) ++k;
        if (static_cast<double>(rows[k].frame) != f) continue;
        const double px = timeline.x[k];
        if (px - previous < kLabelRoom) continue;
        previous = px;
        s += "<line data-frame=\"" + std::to_string(rows[k].frame) + "\" x1=\"" + svgNumber(px) + "\" y1=\"" +
             svgNumber(y) + "\" x2=\"" + svgNumber(px) + "\" y2=\"" + svgNumber(y - 4) + "\"/>\n";
        s += "<text x=\"" + svgNumber(px) + "\" y=\"" + svgNumber(y - labelGap) +
             "\" text-anchor=\"middle\" stroke=\"none\">" + std::to_string(rows[k].frame) + "</text>\n";
    }
    return s + "</g>\n";
}

std::string pauseBandsSvg(const ReplayTimeline& timeline, const std::vector<FrameListingRow>& rows, double y1,
                          double y2, double labelY) {
    std::string s = "<g id=\"pauses\" fill=\"#e8e8e8\">\n";
    for (size_t r = 1; r < timeline.runStarts.size(); ++r) {
        const size_t after = timeline.runStarts[r], before = after - 1;
        // At least two pixels wide, so that a short pause in a long run shows.
        const double middle = (timeline.x[before] + timeline.x[after]) / 2;
        const double x0 = std::min(timeline.x[before], middle - 1), x1 = std::max(timeline.x[after], middle + 1);
        s += "<rect data-from=\"" + std::to_string(rows[before].frame) + "\" data-to=\"" +
             std::to_string(rows[after].frame) + "\" x=\"" + svgNumber(x0) + "\" y=\"" + svgNumber(y1) + "\" width=\"" +
             svgNumber(x1 - x0) + "\" height=\"" + svgNumber(y2 - y1) + "\"/>\n";
        if (x1 - x0 >= 44)
            s += "<text x=\"" + svgNumber((x0 + x1) / 2) + "\" y=\"" + svgNumber(labelY) +
                 "\" text-anchor=\"middle\" font-size=\"10\" fill=\"#707070\">" +
                 svgNumber(static_cast<double>(rows[after].time - rows[before].time) / kMicros, 2) + " s</text>\n";
    }
    return s + "</g>\n";
}

}  // namespace lumivex::tool
