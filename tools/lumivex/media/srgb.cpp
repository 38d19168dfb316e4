/*
 * Computes the sRGB curve and its inverse, each a straight segment near black joined to a power
 * curve; only linearToSrgb clamps.
 */
#include "media/srgb.h"

#include <algorithm>
#include <cmath>

namespace lumivex::tool {

double srgbToLinear(double encoded) {
    if (encoded <= 0.04045) return encoded / 12.92;
    return std::pow((encoded + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double linear) {
    const double x = std::clamp(linear, 0.0, 1.0);
    if (x <= 0.0031308) return x * 12.92;
    return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

}  // namespace lumivex::tool
