#include "media/side_by_side.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "media/srgb.h"

namespace lumivex::tool {

std::vector<uint16_t> sdrOnRaisedDisplayTable(uint32_t maxValue, double headroom) {
    const double scale = 1.0 / std::max(headroom, 1.0);
    // Every input code maps to one output code: tabulate.
    std::vector<uint16_t> table(maxValue + 1);
    for (uint32_t v = 0; v <= maxValue; ++v) {
        const double linear = srgbToLinear(static_cast<double>(v) / maxValue) * scale;
        table[v] = static_cast<uint16_t>(std::lround(linearToSrgb(linear) * 255.0));
    }
    return table;
}

Image sdrOnRaisedDisplay(const Image& original, double headroom) {
    const std::vector<uint16_t> table = sdrOnRaisedDisplayTable(original.maxValue, headroom);
    Image result = Image::blank(original.width, original.height, 255);
    for (size_t k = 0; k < original.samples.size(); ++k) result.samples[k] = table[original.samples[k]];
    return result;
}

uint32_t sideBySideGap(uint32_t width) { return std::max<uint32_t>(2, width / 100); }

Image sideBySide(const Image& left, const Image& right) {
    if (left.width != right.width || left.height != right.height)
        throw std::invalid_argument("side-by-side halves differ in size");
    const Image l = toEightBit(left);
    const Image r = toEightBit(right);
    const uint32_t gap = sideBySideGap(left.width);
    Image result = Image::blank(2 * left.width + gap, left.height, 255);
    for (uint32_t y = 0; y < left.height; ++y)
        for (uint32_t x = 0; x < left.width; ++x)
            for (int c = 0; c < 3; ++c) {
                result.at(x, y, c) = l.at(x, y, c);
                result.at(left.width + gap + x, y, c) = r.at(x, y, c);
            }
    return result;
}

}  // namespace lumivex::tool
