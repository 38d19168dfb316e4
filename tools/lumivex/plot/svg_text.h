// Text for the SVG plots: numbers with a fixed count of decimals and text
// escaped for XML.
#pragma once

#include <string>

namespace lumivex::tool {

std::string svgNumber(double v, int decimals = 2);
std::string svgEscaped(const std::string& text);

}  // namespace lumivex::tool
