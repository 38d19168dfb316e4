#include "plot/svg_axes.h"

#include <algorithm>
#include <cmath>

#include "plot/svg_text.h"

namespace lumivex::tool {
namespace {

template <class Draw>
void eachTick(double from, double to, double step, Draw draw) {
    for (double v : gridValues(from, to, step)) draw(v);
}

}  // namespace

double niceStep(double range, int count) {
    const double raw = range / std::max(1, count);
    if (!std::isfinite(raw) || !(raw > 0)) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw) return m * power;
    return 10 * power;
}

std::vector<double> gridValues(double from, double to, double step) {
    const double range = to - from;
    if (!std::isfinite(range) || !(range >= 0) || !std::isfinite(step) || !(step > 0)) return {};
    // The step's millionth absorbs the rounding of the division.
    double last = std::floor(range / step + 1e-6);
    if (!(last < kMaxGridLines)) {
        step = niceStep(range, 8);
        last = std::floor(range / step + 1e-6);
    }
    std::vector<double> values;
    for (int k = 0; k <= static_cast<int>(last); ++k) values.push_back(from + k * step);
    return values;
}

std::string svgOpen(double width, double height, int fontSize) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(width, 0) + "\" height=\"" +
           svgNumber(height, 0) + "\" viewBox=\"0 0 " + svgNumber(width, 0) + " " + svgNumber(height, 0) +
           "\" font-family=\"sans-serif\" font-size=\"" + std::to_string(fontSize) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    return svg;
}

std::string valueGrid(const Scale& y, double step, double x0, double x1, double labelGap, int decimals) {
    std::string s;
    eachTick(y.from, y.to, step, [&](double v) {
        const double py = y.at(v);
        s += "<line x1=\"" + svgNumber(x0) + "\" y1=\"" + svgNumber(py) + "\" x2=\"" + svgNumber(x1) + "\" y2=\"" +
             svgNumber(py) + "\" stroke=\"#e0e0e0\"/>\n";
        s += "<text x=\"" + svgNumber(x0 - labelGap) + "\" y=\"" + svgNumber(py + 4) + "\" text-anchor=\"end\">" +
             svgNumber(v, decimals) + "</text>\n";
    });
    return s;
}

std::string tickGrid(const Scale& x, double step, double y1, double y2, const char* stroke, double labelY,
                     int decimals) {
    std::string s;
    eachTick(x.from, x.to, step, [&](double v) {
        const double px = x.at(v);
        s += "<line x1=\"" + svgNumber(px) + "\" y1=\"" + svgNumber(y1) + "\" x2=\"" + svgNumber(px) + "\" y2=\"" +
             svgNumber(y2) + "\" stroke=\"" + stroke + "\"/>\n";
        s += "<text x=\"" + svgNumber(px) + "\" y=\"" + svgNumber(labelY) + "\" text-anchor=\"middle\">" +
             svgNumber(v, decimals) + "</text>\n";
    });
    return s;
}

std::string panelFrame(double x0, double y0, double x1, double y1) {
    return "<rect x=\"" + svgNumber(x0) + "\" y=\"" + svgNumber(y0) + "\" width=\"" + svgNumber(x1 - x0) +
           "\" height=\"" + svgNumber(y1 - y0) + "\" fill=\"none\" stroke=\"black\"/>\n";
}

std::string svgPolyline(const std::string& id, const std::string& colour, const std::string& strokeWidth,
                        const std::string& dash, const std::vector<std::pair<double, double>>& points) {
    std::string s = "<polyline id=\"" + id + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
                    strokeWidth + "\"" + (dash.empty() ? std::string() : " stroke-dasharray=\"" + dash + "\"") +
                    " points=\"";
    for (size_t k = 0; k < points.size(); ++k) {
        if (k) s += ' ';
        s += svgNumber(points[k].first) + "," + svgNumber(points[k].second);
    }
    return s + "\"/>\n";
}

std::string svgPath(const std::string& id, const std::string& attributes,
                    const std::vector<std::vector<std::pair<double, double>>>& lines) {
    std::string d;
    for (const auto& line : lines) {
        for (size_t k = 0; k < line.size(); ++k) {
            if (!d.empty()) d += ' ';
            d += (k ? "L" : "M") + svgNumber(line[k].first) + "," + svgNumber(line[k].second);
        }
        if (line.size() == 1) d += " L" + svgNumber(line[0].first) + "," + svgNumber(line[0].second);
    }
    return "<path id=\"" + id + "\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" " + attributes +
           " d=\"" + d + "\"/>\n";
}

}  // namespace lumivex::tool
