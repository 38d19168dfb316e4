#include "metrics/ictcp.h"

#include <algorithm>
#include <cmath>

#include "media/hdr_rendition.h"

namespace lumivex::tool {

std::array<double, 3> ictcpFromNits(const std::array<double, 3>& rgb) {
    const double r = std::max(rgb[0], 0.0), g = std::max(rgb[1], 0.0), b = std::max(rgb[2], 0.0);
    // BT.2100's RGB to LMS, in 1/4096; each row sums to 4096, so a neutral
    // has L = M = S and Ct = Cp = 0.
    const double l = pqFromNits((1688 * r + 2146 * g + 262 * b) / 4096);
    const double m = pqFromNits((683 * r + 2951 * g + 462 * b) / 4096);
    const double s = pqFromNits((99 * r + 309 * g + 3688 * b) / 4096);
    return {(2048 * l + 2048 * m) / 4096,
            (6610 * l - 13613 * m + 7003 * s) / 4096,
            (17933 * l - 17390 * m - 543 * s) / 4096};
}

double deltaEItp(const std::array<double, 3>& ictcpA, const std::array<double, 3>& ictcpB) {
    const double di = ictcpA[0] - ictcpB[0];
    const double dt = 0.5 * (ictcpA[1] - ictcpB[1]);
    const double dp = ictcpA[2] - ictcpB[2];
    return 720 * std::sqrt(di * di + dt * dt + dp * dp);
}

}  // namespace lumivex::tool
