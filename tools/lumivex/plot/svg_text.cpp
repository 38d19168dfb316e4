#include "plot/svg_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumivex::tool {

std::string svgNumber(double v, int decimals) {
    char text[48];
    // The labels of a very high scale in exponent form, where fixed decimals
    // would run to dozens of digits.
    if (std::fabs(v) >= 1e15)
        std::snprintf(text, sizeof text, "%.6g", v);
    else
        std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 12), v);
    return text;
}

std::string svgEscaped(const std::string& text) {
    std::string out;
    // Only input characters are looked at, so the ampersand of an inserted entity is not escaped
    // again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace lumivex::tool
