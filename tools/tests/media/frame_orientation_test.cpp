// A clip's display matrix and the frames turned by it, worked by hand on a
// picture of 3 x 2 pixels A B C / D E F.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/frame_orientation.h"

namespace lumivex::tool::test {
namespace {

// The picture's pixels as letters, one sample a channel (the pixel's
// letter, then 0, 0), and back.
std::vector<uint16_t> letters(const std::string& text) {
    std::vector<uint16_t> rgb;
    for (char c : text) rgb.insert(rgb.end(), {static_cast<uint16_t>(c), 0, 0});
    return rgb;
}
std::string text(const std::vector<uint16_t>& rgb) {
    std::string s;
    for (size_t k = 0; k < rgb.size(); k += 3) s += static_cast<char>(rgb[k]);
    return s;
}

// Shown (x', y') = (a x + c y, b x + d y), moved to start at 0, 0: a b / c d
// of 0 1 / -1 0 takes A (0, 0) to (0, 0) + (1, 0) and D (0, 1) to (-1, 0) +
// (1, 0): rows D A / E B / F C, a quarter turn clockwise.
TEST(FrameOrientation, TheDisplayMatrixTurnsTheFrame) {
    constexpr int32_t one = 1 << 16;
    const struct {
        int32_t a, b, c, d;
        bool swaps;
        const char* shown;  // rows from the top, left to right
    } cases[] = {
        {one, 0, 0, one, false, "ABCDEF"},
        {0, one, -one, 0, true, "DAEBFC"},
        {0, -one, one, 0, true, "CFBEAD"},
        {-one, 0, 0, -one, false, "FEDCBA"},
        {-one, 0, 0, one, false, "CBAFED"},   // mirrored left to right
        {one, 0, 0, -one, false, "DEFABC"},   // mirrored top to bottom
        {2 * one, 0, 0, 2 * one, false, "ABCDEF"},  // a scale alone turns nothing
        {56756, 32768, -32768, 56756, false, "ABCDEF"},  // 30 degrees: the nearest quarter turn is none
        {0, 0, 0, 0, false, "ABCDEF"},  // singular: no turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const int32_t matrix[9] = {c.a, c.b, 0, c.c, c.d, 0, 0, 0, 1 << 30};
        const FrameOrientation o = orientationOfDisplayMatrix(matrix);
        EXPECT_EQ(o.swapsSides(), c.swaps);
        std::vector<uint16_t> shown;
        orientFrame(letters("ABCDEF"), 3, 2, o, shown);
        EXPECT_EQ(text(shown), c.shown);
    }
}

}  // namespace
}  // namespace lumivex::tool::test
