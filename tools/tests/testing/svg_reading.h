// Reading back the SVG plots the tool writes: elements by id, their
// attributes, the lines of a path and the marks inside a group. Enough for
// the plots' own flat markup (one element per line, no nested groups inside
// the groups read).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivex::tool::test {

using SvgPoint = std::pair<double, double>;
using SvgLine = std::vector<SvgPoint>;

// The start tag of the element with this id, if there is one.
std::optional<std::string> svgElement(const std::string& svg, const std::string& id);

// An attribute of a start tag ("" when the tag has none).
std::string svgAttribute(const std::string& tag, const std::string& name);

// The lines (M ... L ... runs) of the path with this id; empty when there
// is no such path.
std::vector<SvgLine> svgPathLines(const std::string& svg, const std::string& id);

// The start tags of the elements of a type ("line", "rect", "circle",
// "text") inside the group with this id; empty when there is no such group.
std::vector<std::string> svgGroupElements(const std::string& svg, const std::string& group, const std::string& type);

// The time axis read back: seconds -> pixel from its labelled ticks, which
// it checks lie on one straight line.
struct SvgTimeAxis {
    std::vector<std::pair<double, double>> ticks;  // (data-value, x)
    double at(double seconds) const;
};
SvgTimeAxis svgTimeAxis(const std::string& svg);

}  // namespace lumivex::tool::test
