#include "plot/frame_marks.h"

#include <algorithm>
#include <cmath>

#include "plot/replay_timeline.h"
#include "plot/svg_text.h"
#include "session/frame_listing.h"

namespace lumivex::tool {
namespace {

constexpr double kMarkSpacing = 6;  // pixels per mark, on average, up to which each frame has its own
constexpr double kColumn = 4;       // a bin's width in pixels; its bar is one pixel narrower

}  // namespace

size_t frameMarkLimit(const ReplayTimeline& timeline) {
    return static_cast<size_t>(std::fabs(timeline.scale.high - timeline.scale.low) / kMarkSpacing);
}

std::string frameMarksSvg(const std::string& id, const std::vector<size_t>& marked,
                          const std::vector<FrameListingRow>& rows, const ReplayTimeline& timeline, double top,
                          double bottom, const char* colour, MarkShape shape) {
    const char* paint = shape == MarkShape::Tick ? "stroke" : "fill";
    std::string s = "<g id=\"" + id + "\" " + paint + "=\"" + colour + "\">\n";
    const double middle = (top + bottom) / 2;
    if (marked.size() <= frameMarkLimit(timeline)) {
        for (size_t k : marked) {
            const std::string frame = "data-frame=\"" + std::to_string(rows[k].frame) + "\"";
            const std::string x = svgNumber(timeline.x[k]);
            if (shape == MarkShape::Tick)
                s += "<line " + frame + " x1=\"" + x + "\" y1=\"" + svgNumber(top) + "\" x2=\"" + x + "\" y2=\"" +
                     svgNumber(bottom) + "\"/>\n";
            else
                s += "<circle " + frame + " cx=\"" + x + "\" cy=\"" + svgNumber(middle) + "\" r=\"3\"/>\n";
        }
        return s + "</g>\n";
    }
    // Columns of kColumn pixels from the axis' start: all frames and the
    // marked ones in each.
    // The last frame, at the axis' end, falls into the last column.
    const double low = std::min(timeline.scale.low, timeline.scale.high);
    const size_t columns = std::max<size_t>(
        1, static_cast<size_t>(std::ceil(std::fabs(timeline.scale.high - timeline.scale.low) / kColumn)));
    const auto column = [&](size_t k) {
        return std::min(columns - 1, static_cast<size_t>(std::max(0.0, (timeline.x[k] - low) / kColumn)));
    };
    std::vector<size_t> frames(columns), count(columns);
    for (size_t k = 0; k < rows.size(); ++k) ++frames[column(k)];
    for (size_t k : marked) ++count[column(k)];
    for (size_t c = 0; c < columns; ++c) {
        if (count[c] == 0) continue;
        const std::string data =
            "data-count=\"" + std::to_string(count[c]) + "\" data-frames=\"" + std::to_string(frames[c]) + "\"";
        const double x0 = low + static_cast<double>(c) * kColumn;
        if (shape == MarkShape::Tick) {
            // At least a pixel and a half, so that one frame in many shows.
            const double share = static_cast<double>(count[c]) / static_cast<double>(frames[c]);
            const double height = std::max(1.5, share * (bottom - top));
            s += "<rect " + data + " x=\"" + svgNumber(x0) + "\" y=\"" + svgNumber(bottom - height) +
                 "\" width=\"" + svgNumber(kColumn - 1) + "\" height=\"" + svgNumber(height) + "\" stroke=\"none\" fill=\"" +
                 colour + "\"/>\n";
        } else {
            s += "<circle " + data + " cx=\"" + svgNumber(x0 + kColumn / 2) + "\" cy=\"" + svgNumber(middle) +
                 "\" r=\"2\"/>\n";
        }
    }
    return s + "</g>\n";
}

}  // namespace lumivex::tool
