/*
 * Formats numbers with a fixed count of decimals and replaces the characters that XML reserves by
 * entities.
 */
#include "plot/svg_text.h"

#include <cstdio>

namespace lumivex::tool {

std::string svgNumber(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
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
