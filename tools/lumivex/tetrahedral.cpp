#include "lumivex/tetrahedral.h"

#include <algorithm>
#include <cmath>

namespace lumivex::tool {
namespace {

struct Corner {
    double r, g, b;
};

Corner corner(LutView lut, int r, int g, int b) {
    const LutEntry& e = lut[lutIndex(r, g, b)];
    return {static_cast<double>(e.r), static_cast<double>(e.g), static_cast<double>(e.b)};
}

// Position of one component in the grid: the lower index 0..15 and the
// fraction 0..1 towards the next.
void locate(double value, int& index, double& fraction) {
    const double p = std::clamp(value, 0.0, 1.0) * (kGrid - 1);
    index = std::min(static_cast<int>(p), kGrid - 2);
    fraction = p - index;
}

}  // namespace

RgbCodes interpolateTetrahedral(LutView lut, double r, double g, double b) {
    int ir, ig, ib;
    double fr, fg, fb;
    locate(r, ir, fr);
    locate(g, ig, fg);
    locate(b, ib, fb);

    const Corner c000 = corner(lut, ir, ig, ib);
    const Corner c111 = corner(lut, ir + 1, ig + 1, ib + 1);
    // The tetrahedron runs from black corner c000 through the two corners
    // that step first along the largest fraction, then the second largest.
    Corner first, second;
    double w0, w1, w2, w3;
    if (fr > fg) {
        if (fg > fb) {  // r > g > b
            first = corner(lut, ir + 1, ig, ib);
            second = corner(lut, ir + 1, ig + 1, ib);
            w0 = 1 - fr, w1 = fr - fg, w2 = fg - fb, w3 = fb;
        } else if (fr > fb) {  // r > b >= g
            first = corner(lut, ir + 1, ig, ib);
            second = corner(lut, ir + 1, ig, ib + 1);
            w0 = 1 - fr, w1 = fr - fb, w2 = fb - fg, w3 = fg;
        } else {  // b >= r > g
            first = corner(lut, ir, ig, ib + 1);
            second = corner(lut, ir + 1, ig, ib + 1);
            w0 = 1 - fb, w1 = fb - fr, w2 = fr - fg, w3 = fg;
        }
    } else {
        if (fb > fg) {  // b > g >= r
            first = corner(lut, ir, ig, ib + 1);
            second = corner(lut, ir, ig + 1, ib + 1);
            w0 = 1 - fb, w1 = fb - fg, w2 = fg - fr, w3 = fr;
        } else if (fb > fr) {  // g >= b > r
            first = corner(lut, ir, ig + 1, ib);
            second = corner(lut, ir, ig + 1, ib + 1);
            w0 = 1 - fg, w1 = fg - fb, w2 = fb - fr, w3 = fr;
        } else {  // g >= r >= b
            first = corner(lut, ir, ig + 1, ib);
            second = corner(lut, ir + 1, ig + 1, ib);
            w0 = 1 - fg, w1 = fg - fr, w2 = fr - fb, w3 = fb;
        }
    }
    return {w0 * c000.r + w1 * first.r + w2 * second.r + w3 * c111.r,
            w0 * c000.g + w1 * first.g + w2 * second.g + w3 * c111.g,
            w0 * c000.b + w1 * first.b + w2 * second.b + w3 * c111.b};
}

Image applyLut(const Image& image, LutView lut) {
    Image result = Image::blank(image.width, image.height, 65535);
    const auto toSixteen = [](double code) {
        return static_cast<uint16_t>(std::lround(std::clamp(code, 0.0, kMaxCode) * 65535.0 / kMaxCode));
    };
    for (size_t p = 0; p < image.pixelCount(); ++p) {
        const RgbCodes out = interpolateTetrahedral(lut, image.normalised(3 * p), image.normalised(3 * p + 1),
                                                    image.normalised(3 * p + 2));
        result.samples[3 * p] = toSixteen(out.r);
        result.samples[3 * p + 1] = toSixteen(out.g);
        result.samples[3 * p + 2] = toSixteen(out.b);
    }
    return result;
}

}  // namespace lumivex::tool
