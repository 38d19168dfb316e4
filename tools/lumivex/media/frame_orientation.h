// How a clip's frames are turned to be shown upright: its display matrix,
// which maps a stored pixel (x, y), rows from the top, to the shown
// (a x + c y, b x + d y), moved so that the picture starts at 0, 0.
#pragma once

#include <cstdint>
#include <vector>

namespace lumivex::tool {

// A turn by quarter turns, maybe mirrored: a, b, c, d each -1, 0 or 1.
struct FrameOrientation {
    int a = 1, b = 0, c = 0, d = 1;
    bool upright() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    // Whether the shown picture is the stored one's height wide.
    bool swapsSides() const { return a == 0; }
};

// The orientation of libavutil's display matrix (3 x 3, a b u / c d v /
// x y w, the first two columns 16.16 fixed point), its rotation rounded to
// the nearest quarter turn; upright for a matrix without one.
FrameOrientation orientationOfDisplayMatrix(const int32_t matrix[9]);

// A stored frame of width x height RGB samples as it is shown: `shown`
// takes the turned picture (height x width when the turn swaps the sides).
void orientFrame(const std::vector<uint16_t>& stored, uint32_t width, uint32_t height,
                 const FrameOrientation& orientation, std::vector<uint16_t>& shown);

}  // namespace lumivex::tool
