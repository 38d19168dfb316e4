#include "metrics/delta_e_figures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "metrics/ictcp.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

std::array<double, 3> ictcpOfPixel(const LightView& view, size_t index) {
    const double* p = view.pixel(index);
    return ictcpFromNits({p[0], p[1], p[2]});
}

// The value of rank ceil(percent x n / 100) (1-based, at least 1) among the
// sorted values, in whole numbers so that no rounding moves the rank.
double nearestRank(const std::vector<double>& sorted, size_t percent) {
    const size_t rank = std::max<size_t>((percent * sorted.size() + 99) / 100, 1);
    return sorted[std::min(rank, sorted.size()) - 1];
}

}  // namespace

std::vector<double> deltaEItpMap(const LightView& a, const LightView& b) {
    if (a.width != b.width || a.height != b.height)
        throw ToolError("the pictures differ in size: " + std::to_string(a.width) + "x" + std::to_string(a.height) +
                        " and " + std::to_string(b.width) + "x" + std::to_string(b.height));
    if (a.pixelCount() == 0) throw ToolError("the pictures have no pixels");
    std::vector<double> map(a.pixelCount());
    for (size_t i = 0; i < map.size(); ++i) map[i] = deltaEItp(ictcpOfPixel(a, i), ictcpOfPixel(b, i));
    return map;
}

DeltaEFigures deltaEFiguresOf(const std::vector<double>& differences) {
    DeltaEFigures figures;
    if (differences.empty()) return figures;
    double sum = 0;
    size_t above1 = 0, above5 = 0;
    for (double d : differences) {
        sum += d;
        above1 += d > 1 ? 1 : 0;
        above5 += d > 5 ? 1 : 0;
    }
    const double n = static_cast<double>(differences.size());
    figures.mean = sum / n;
    figures.shareAbove1 = static_cast<double>(above1) / n;
    figures.shareAbove5 = static_cast<double>(above5) / n;
    std::vector<double> sorted = differences;
    std::sort(sorted.begin(), sorted.end());
    figures.p95 = nearestRank(sorted, 95);
    figures.p99 = nearestRank(sorted, 99);
    return figures;
}

DeltaEFigures deltaEItpFigures(const LightView& a, const LightView& b) {
    return deltaEFiguresOf(deltaEItpMap(a, b));
}

}  // namespace lumivex::tool
