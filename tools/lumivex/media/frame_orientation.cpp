#include "media/frame_orientation.h"

#include <cmath>

namespace lumivex::tool {

FrameOrientation orientationOfDisplayMatrix(const int32_t matrix[9]) {
    // The nearest quarter turn: the diagonal (a, d) or the other one (b, c),
    // whichever holds more, each entry then only its sign.
    const double a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
    const auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    FrameOrientation o;
    if (std::fabs(a) + std::fabs(d) >= std::fabs(b) + std::fabs(c)) {
        o = {sign(a), 0, 0, sign(d)};
    } else {
        o = {0, sign(b), sign(c), 0};
    }
    // A matrix with a zero there maps the picture onto a line: none.
    if (o.a * o.d == 0 && o.b * o.c == 0) return {};
    return o;
}

void orientFrame(const std::vector<uint16_t>& stored, uint32_t width, uint32_t height,
                 const FrameOrientation& o, std::vector<uint16_t>& shown) {
    const uint32_t shownWidth = o.swapsSides() ? height : width;
    shown.resize(stored.size());
    // Shown x' = a x + c y + tx, y' = b x + d y + ty, each offset moving a
    // negative range back to start at 0.
    const int64_t w = width, h = height;
    const int64_t tx = (o.a < 0 ? w - 1 : 0) + (o.c < 0 ? h - 1 : 0);
    const int64_t ty = (o.b < 0 ? w - 1 : 0) + (o.d < 0 ? h - 1 : 0);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t sx = o.a * x + o.c * y + tx, sy = o.b * x + o.d * y + ty;
            const uint16_t* from = stored.data() + (y * w + x) * 3;
            uint16_t* to = shown.data() + (sy * shownWidth + sx) * 3;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
}

}  // namespace lumivex::tool
