#include "media/side_by_side.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/srgb.h"
#include "testing/picture_forms.h"

namespace lumivex::tool::test {
namespace {

TEST(SideBySide, ShowsSdrContentAtSdrWhiteOnTheRaisedDisplay) {
    Image original = Image::blank(256, 1, 255);
    for (uint32_t x = 0; x < 256; ++x)
        for (int c = 0; c < 3; ++c) original.at(x, 0, c) = static_cast<uint16_t>(x);

    const Image same = sdrOnRaisedDisplay(original, 1.0);
    EXPECT_EQ(same.samples, original.samples);

    const Image dimmed = sdrOnRaisedDisplay(original, 4.0);
    EXPECT_EQ(dimmed.at(0, 0, 0), 0);
    // White becomes a quarter of the peak in linear light: sRGB 0.25 -> 0.537 -> 137.
    EXPECT_EQ(dimmed.at(255, 0, 0), 137);
    for (uint32_t x = 1; x < 256; ++x) {
        const double expected = linearToSrgb(srgbToLinear(x / 255.0) / 4.0) * 255.0;
        EXPECT_NEAR(dimmed.at(x, 0, 1), expected, 0.5) << x;
        EXPECT_LE(dimmed.at(x, 0, 1), original.at(x, 0, 1));
    }
}

TEST(SideBySide, SixteenBitOriginalsUseTheirFullPrecision) {
    Image original = Image::blank(1, 1, 65535);
    original.samples = {65535, 32768, 0};
    const Image dimmed = sdrOnRaisedDisplay(original, 2.0);
    EXPECT_EQ(dimmed.maxValue, 255u);
    EXPECT_EQ(dimmed.samples[0], std::lround(linearToSrgb(0.5) * 255));
    EXPECT_EQ(dimmed.samples[1], std::lround(linearToSrgb(srgbToLinear(32768 / 65535.0) / 2) * 255));
}

// A row: the original through the table on the left, the LUT's 16-bit
// output as 8-bit codes on the right (65535 -> 255, 32896 -> 128), black
// between; nothing written past the row.
TEST(SideBySide, PutsTheOriginalLeftAndTheLutOutputRightWithAGap) {
    const uint32_t width = 300;
    const std::vector<uint16_t> original(width * 3, 10), lutOutput(width * 3, 65535);
    std::vector<uint16_t> sdr(256);
    for (uint32_t v = 0; v < 256; ++v) sdr[v] = static_cast<uint16_t>(255 - v);
    const uint32_t gap = sideBySideGap(width);
    EXPECT_EQ(gap, 3u);
    const size_t rowSamples = (2 * width + gap) * 3;
    std::vector<uint16_t> row(rowSamples + 3, 7);
    std::vector<uint16_t> half(lutOutput);
    half[3 * 299 + 2] = 32896;
    sideBySideRow(original.data(), half.data(), width, sdr, row.data());
    EXPECT_EQ(row[0], 245);
    EXPECT_EQ(row[3 * 299 + 2], 245);
    for (size_t k = 3 * width; k < 3 * (width + gap); ++k) EXPECT_EQ(row[k], 0) << k;
    EXPECT_EQ(row[3 * (width + gap)], 255);
    EXPECT_EQ(row[3 * (width + gap + 298) + 2], 255);
    EXPECT_EQ(row[3 * (width + gap + 299) + 2], 128);
    for (size_t k = rowSamples; k < row.size(); ++k) EXPECT_EQ(row[k], 7) << k;
}

// A label too long for its half is cut at the half's edge: outside its box
// (the half's top left, 9 scale units high) nothing changes, inside the box
// is black with text in the label's colour, and a label whose text fits
// ends one scale unit after it.
TEST(SideBySide, ALabelStaysInItsBoxWithinItsHalf) {
    const uint32_t half = 30, gap = 2, width = 2 * half + gap, height = 24, scale = 2;
    const std::vector<uint16_t> grey(static_cast<size_t>(width) * height * 3, 500);
    const uint16_t colour[3] = {900, 800, 700};
    const struct {
        std::string text;
        uint32_t halfLeft, right;
    } cases[] = {{"raised panel 406 nits", 0, half}, {"raised panel 406 nits", half + gap, width}, {"ab", 0, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.halfLeft));
        const LabelBox box = labelBox(c.text, c.halfLeft, half, height, scale);
        EXPECT_EQ(box.left, c.halfLeft);
        EXPECT_EQ(box.top, 0u);
        EXPECT_EQ(box.right, c.right);
        EXPECT_EQ(box.bottom, 18u);
        std::vector<uint16_t> rgb = grey;
        burnLabel(rgb, width, height, box, scale, c.text, colour);
        size_t text = 0, black = 0, other = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint16_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
                if (!box.contains(x, y)) {
                    other += p[0] != 500 || p[1] != 500 || p[2] != 500;
                    continue;
                }
                if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                    ++black;
                else if (p[0] == 900 && p[1] == 800 && p[2] == 700)
                    ++text;
                else
                    ++other;
            }
        EXPECT_EQ(other, 0u);
        EXPECT_GT(text, 20u);
        EXPECT_GT(black, text);
    }
}

}  // namespace
}  // namespace lumivex::tool::test
