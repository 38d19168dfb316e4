// A picture as the metrics read it: absolute linear light, BT.2020 RGB in
// cd/m^2, interleaved R, G, B, row by row from the top. The view does not own
// the samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumivex::tool {

struct LightView {
    uint32_t width = 0;
    uint32_t height = 0;
    const double* rgb = nullptr;  // width x height x 3 values

    size_t pixelCount() const { return static_cast<size_t>(width) * height; }
    const double* pixel(size_t index) const { return rgb + index * 3; }
};

// BT.2020's luminance of linear RGB, 0.2627 R + 0.6780 G + 0.0593 B, written
// round G (0.6780 = 1 - 0.2627 - 0.0593) so that a neutral's luminance is its
// level exactly and a grey at diffuse white is not taken as above it.
inline double bt2020Luminance(const double* rgb) {
    return rgb[1] + 0.2627 * (rgb[0] - rgb[1]) + 0.0593 * (rgb[2] - rgb[1]);
}

}  // namespace lumivex::tool
