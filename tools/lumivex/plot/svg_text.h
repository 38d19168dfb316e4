// Text for the SVG plots: numbers with a fixed count of decimals (from
// 10^15 on, six significant digits with an exponent) and text escaped for XML.
#pragma once

#include <string>

namespace lumivex::tool {

std::string svgNumber(double v, int decimals = 2);
std::string svgEscaped(const std::string& text);

}  // namespace lumivex::tool
