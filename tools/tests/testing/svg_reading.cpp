/*
 * Picks tags, attributes and path points out of SVG text by plain string search, so that tests can
 * check where things are drawn. The searches rely on the writer's form: double quotes, a space
 * before each attribute and no '>' inside a tag.
 */
#include "testing/svg_reading.h"

#include <gtest/gtest.h>

#include <regex>

namespace lumivex::tool::test {

std::optional<std::string> svgElement(const std::string& svg, const std::string& id) {
    const size_t at = svg.find(" id=\"" + id + "\"");
    if (at == std::string::npos) return std::nullopt;
    const size_t start = svg.rfind('<', at);
    return svg.substr(start, svg.find('>', at) - start + 1);
}

std::string svgAttribute(const std::string& tag, const std::string& name) {
    // The leading space stops a match inside a longer name: `d` must not find `id`.
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

std::vector<SvgLine> svgPathLines(const std::string& svg, const std::string& id) {
    std::vector<SvgLine> lines;
    const auto tag = svgElement(svg, id);
    if (!tag) return lines;
    const std::string d = svgAttribute(*tag, "d");
    // M starts a line and L extends it, so the data must begin with M: "M0,1 L2,3 M4,5" gives two
    // lines.
    const std::regex point("([ML])(-?[0-9.]+),(-?[0-9.]+)");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), point); it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == "M") lines.emplace_back();
        lines.back().emplace_back(std::stod((*it)[2]), std::stod((*it)[3]));
    }
    return lines;
}

std::vector<std::string> svgGroupElements(const std::string& svg, const std::string& group, const std::string& type) {
    std::vector<std::string> tags;
    const size_t start = svg.find("<g id=\"" + group + "\"");
    if (start == std::string::npos) return tags;
    const size_t end = svg.find("</g>", start);
    const std::string inside = svg.substr(start, end - start);
    for (size_t at = inside.find("<" + type + " "); at != std::string::npos; at = inside.find("<" + type + " ", at + 1))
        tags.push_back(inside.substr(at, inside.find('>', at) - at + 1));
    return tags;
}

// Interpolates between the outer ticks: with (0, 50) and (10, 250), 4 seconds give 50 + 0.4 * 200
// = 130.
double SvgTimeAxis::at(double seconds) const {
    const auto& [v0, x0] = ticks.front();
    const auto& [v1, x1] = ticks.back();
    return x0 + (seconds - v0) / (v1 - v0) * (x1 - x0);
}

SvgTimeAxis svgTimeAxis(const std::string& svg) {
    SvgTimeAxis axis;
    for (const std::string& tick : svgGroupElements(svg, "timeAxis", "line"))
        axis.ticks.emplace_back(std::stod(svgAttribute(tick, "data-value")), std::stod(svgAttribute(tick, "x1")));
    EXPECT_GE(axis.ticks.size(), 2u) << "the time axis has too few ticks";
    if (axis.ticks.size() < 2) axis.ticks = {{0, 0}, {1, 1}};
    for (const auto& [v, x] : axis.ticks) EXPECT_NEAR(axis.at(v), x, 0.02) << "tick " << v;
    return axis;
}

}  // namespace lumivex::tool::test
