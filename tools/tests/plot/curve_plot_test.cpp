#include "plot/curve_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "media/srgb.h"
#include "support/tool_error.h"

namespace lumivex::tool::test {
namespace {

// Off the neutral axis every entry is a marker value that must not appear.
LutCodes neutralLut(uint32_t (*code)(int k)) {
    LutCodes lut{};
    for (LutEntry& e : lut) e = {777, 777, 777};
    for (int k = 0; k < kGrid; ++k) {
        const uint32_t c = code(k);
        lut[static_cast<size_t>(k) * (1 + 17 + 289)] = {c, c, c};
    }
    return lut;
}

TEST(CurvePlot, TakesTheNeutralGridPointsAsLevelsRelativeToSdrWhite) {
    const LutCodes lut = neutralLut([](int k) { return static_cast<uint32_t>(k * 60); });
    const std::vector<CurvePoint> points = neutralCurve(lut, 2.5);
    ASSERT_EQ(points.size(), 17u);
    for (int k = 0; k < kGrid; ++k) {
        const CurvePoint& p = points[static_cast<size_t>(k)];
        EXPECT_DOUBLE_EQ(p.input, srgbToLinear(k / 16.0));
        EXPECT_DOUBLE_EQ(p.g, srgbToLinear(k * 60 / 1023.0) * 2.5);
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.b, p.g);
    }
    EXPECT_DOUBLE_EQ(points[16].input, 1.0);
}

// A LUT that shows SDR content at SDR white (each level divided by the
// headroom) plots on the identity line, up to the 10-bit quantisation.
TEST(CurvePlot, PlainSdrOnTheRaisedDisplayLiesOnTheIdentity) {
    const LutCodes lut = neutralLut([](int k) {
        return static_cast<uint32_t>(std::lround(linearToSrgb(srgbToLinear(k / 16.0) / 3.0) * 1023));
    });
    for (const CurvePoint& p : neutralCurve(lut, 3.0)) EXPECT_NEAR(p.g, p.input, 0.01) << p.input;
}

std::vector<std::pair<double, double>> polylinePoints(const std::string& svg, const std::string& id) {
    const std::regex element("<polyline id=\"" + id + "\"[^>]* points=\"([^\"]*)\"");
    std::smatch match;
    if (!std::regex_search(svg, match, element)) return {};
    std::vector<std::pair<double, double>> points;
    const std::string list = match[1];
    const std::regex pair("(-?[0-9.]+),(-?[0-9.]+)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), pair); it != std::sregex_iterator(); ++it)
        points.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return points;
}

double attribute(const std::string& svg, const std::string& id, const std::string& name) {
    const std::regex element("<line id=\"" + id + "\"[^>]* " + name + "=\"([-0-9.]+)\"");
    std::smatch match;
    if (!std::regex_search(svg, match, element)) return NAN;
    return std::stod(match[1]);
}

TEST(CurvePlot, DrawsTheCurveTheIdentityThePeakAndLabelledAxes) {
    const LutCodes lut = neutralLut([](int k) { return static_cast<uint32_t>(k * 63 + 15); });
    const std::vector<CurvePoint> points = neutralCurve(lut, 2.0);
    const std::string svg = curveSvg(points, 2.0, "title <&>");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_NE(svg.find("title &lt;&amp;&gt;"), std::string::npos);
    EXPECT_NE(svg.find("id=\"x-label\""), std::string::npos);
    EXPECT_NE(svg.find("input SDR level"), std::string::npos);
    EXPECT_NE(svg.find("output level"), std::string::npos);

    const auto curve = polylinePoints(svg, "curve");
    ASSERT_EQ(curve.size(), 17u);
    for (size_t k = 1; k < curve.size(); ++k) {
        EXPECT_GT(curve[k].first, curve[k - 1].first);   // x grows with the input
        EXPECT_LT(curve[k].second, curve[k - 1].second);  // y up the page with the output
    }
    // The identity runs from the curve's black point to input 1 at output 1;
    // the peak line sits at output = headroom (2.0, twice as high).
    const double x1 = attribute(svg, "identity", "x1"), x2 = attribute(svg, "identity", "x2");
    const double y0 = attribute(svg, "identity", "y1"), yOne = attribute(svg, "identity", "y2");
    EXPECT_NEAR(x1, curve.front().first, 0.01);
    EXPECT_NEAR(x2, curve.back().first, 0.01);
    EXPECT_NEAR(attribute(svg, "peak", "y1") - y0, 2 * (yOne - y0), 0.02);
    // Output level of the last point: (1023/1023 decoded) x 2 = 2.0, on the peak line.
    EXPECT_NEAR(curve.back().second, attribute(svg, "peak", "y1"), 0.02);
}

TEST(CurvePlot, DrawsOneCurvePerChannelWhenTheyDiffer) {
    LutCodes lut = neutralLut([](int k) { return static_cast<uint32_t>(k * 60); });
    lut[8 * 307] = {500, 480, 460};
    const std::string svg = curveSvg(neutralCurve(lut, 1.5), 1.5, "t");
    EXPECT_TRUE(polylinePoints(svg, "curve").empty());
    for (const char* id : {"curve-r", "curve-g", "curve-b"}) EXPECT_EQ(polylinePoints(svg, id).size(), 17u) << id;
}

// The legend keeps clear of the plot: every one of its lines and texts lies
// below the x axis (y grows down the page), whatever the headroom, so the
// display-peak line, which runs across the whole plot, never crosses it.
TEST(CurvePlot, TheLegendStaysClearOfThePeakLine) {
    for (double headroom : {1.0, 1.7, 2.0, 3.9, 8.0}) {
        SCOPED_TRACE(headroom);
        const LutCodes lut = neutralLut([](int k) { return static_cast<uint32_t>(k * 63 + 15); });
        const std::string svg = curveSvg(neutralCurve(lut, headroom), headroom, "t");
        const double axis = attribute(svg, "identity", "y1");  // the y of output 0
        const double peak = attribute(svg, "peak", "y1");
        EXPECT_LT(peak, axis);
        const size_t start = svg.find("<g id=\"legend\">");
        ASSERT_NE(start, std::string::npos);
        const std::string legend = svg.substr(start, svg.find("</g>", start) - start);
        const std::regex y(" y[12]?=\"([-0-9.]+)\"");
        int seen = 0;
        for (auto it = std::sregex_iterator(legend.begin(), legend.end(), y); it != std::sregex_iterator(); ++it, ++seen)
            EXPECT_GT(std::stod((*it)[1]) - 12, axis) << "legend element at y " << (*it)[1];  // text rises 12 px
        EXPECT_EQ(seen, 3 * 3);  // three lines (y1, y2) and three texts (y)
        EXPECT_NE(legend.find("display peak (headroom"), std::string::npos);
    }
}

// The y labels of a curve plot, bottom to top.
std::vector<std::string> valueLabels(const std::string& svg) {
    std::vector<std::string> labels;
    const std::regex label("<text [^>]*text-anchor=\"end\">([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it)
        labels.push_back((*it)[1]);
    return labels;
}

// However high the headroom (up to the largest float, which a ratio just
// above the smallest normal float gives), the y axis has a few lines in
// steps of 1, 2 or 5 times a power of ten, reaching over the peak, and
// the document stays small.
TEST(CurvePlot, AFewGridLinesForAnyHeadroom) {
    struct Case {
        double headroom;
        std::vector<std::string> labels;  // empty: only counted
    };
    const Case cases[] = {
        {1.0, {"0.00", "0.25", "0.50", "0.75", "1.00"}},
        {3.9, {"0.00", "0.50", "1.00", "1.50", "2.00", "2.50", "3.00", "3.50", "4.00"}},
        {8.0, {"0.00", "1.00", "2.00", "3.00", "4.00", "5.00", "6.00", "7.00", "8.00"}},
        {200.0, {"0.00", "50.00", "100.00", "150.00", "200.00"}},  // 25 -> 50
        // --ratio 1e-6 in video mode: 850000 -> steps of 200000.
        {850000.0, {"0.00", "200000.00", "400000.00", "600000.00", "800000.00", "1000000.00"}},
        {1e30, {}},
        {static_cast<double>(std::numeric_limits<float>::max()), {}},
    };
    const LutCodes lut = neutralLut([](int k) { return static_cast<uint32_t>(k * 63 + 15); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headroom);
        const std::string svg = curveSvg(neutralCurve(lut, c.headroom), c.headroom, "t");
        EXPECT_LT(svg.size(), 16000u);
        const std::vector<std::string> labels = valueLabels(svg);
        if (!c.labels.empty()) {
            EXPECT_EQ(labels, c.labels);
        }
        EXPECT_GE(labels.size(), 3u);
        EXPECT_LE(labels.size(), 21u);
        ASSERT_FALSE(labels.empty());
        EXPECT_GE(std::stod(labels.back()), c.headroom);
        EXPECT_LT(std::stod(labels.back()), 2.5 * c.headroom + 1);
        // The peak line lies inside the panel: between output 0 and the top.
        const double axis = attribute(svg, "identity", "y1"), peak = attribute(svg, "peak", "y1");
        EXPECT_LE(peak, axis);
        EXPECT_GE(peak, 59.99);
    }
}

TEST(CurvePlot, RefusesANonFiniteHeadroom) {
    const LutCodes lut = neutralLut([](int k) { return static_cast<uint32_t>(k * 63 + 15); });
    for (double headroom : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(headroom);
        EXPECT_THROW(curveSvg(neutralCurve(lut, headroom), headroom, "t"), ToolError);
    }
}

}  // namespace
}  // namespace lumivex::tool::test
