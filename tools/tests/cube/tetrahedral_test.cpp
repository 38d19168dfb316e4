#include "cube/tetrahedral.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivex::tool::test {
namespace {

struct RgbCodes {
    double r;
    double g;
    double b;
};

// The engine's LUT at the colour (r, g, b), each 0..1 (clamped), as the tool
// interpolates it: codes 0..1023, not rounded.
RgbCodes interpolateTetrahedral(LutView lut, double r, double g, double b) {
    const std::array<double, 3> v = Lut3d::fromCodes(lut).sample(r, g, b, Interpolation::Tetrahedral);
    return {v[0], v[1], v[2]};
}

// Each output channel an affine function of the grid indices, every channel
// depending on a different mix of the axes, so that a swapped axis or a wrong
// weight shows. Codes stay within 0..1023.
LutEntry affineEntry(double ir, double ig, double ib) {
    return {static_cast<uint32_t>(50 * ib + 10 * ir + 5), static_cast<uint32_t>(55 * ir + 7 * ig),
            static_cast<uint32_t>(60 * ig + 2 * ib)};
}

LutCodes affineLut() {
    LutCodes lut{};
    for (size_t i = 0; i < kEntries; ++i) lut[i] = affineEntry(i % 17, (i / 17) % 17, i / 289);
    return lut;
}

TEST(Tetrahedral, ReturnsTheEntryAtEveryGridPoint) {
    const LutCodes lut = affineLut();
    for (int r = 0; r < kGrid; r += 3)
        for (int g = 0; g < kGrid; g += 5)
            for (int b = 0; b < kGrid; b += 4) {
                const RgbCodes out = interpolateTetrahedral(lut, r / 16.0, g / 16.0, b / 16.0);
                const LutEntry& e = lut[static_cast<size_t>(r + 17 * g + 289 * b)];
                EXPECT_EQ(out.r, e.r) << r << "," << g << "," << b;
                EXPECT_EQ(out.g, e.g);
                EXPECT_EQ(out.b, e.b);
            }
}

// Tetrahedral interpolation reproduces an affine table exactly between the
// grid points, in each of the six tetrahedra of a cell.
TEST(Tetrahedral, ReproducesAnAffineTableBetweenGridPoints) {
    const LutCodes lut = affineLut();
    const double points[][3] = {
        {0.53, 0.21, 0.07}, {0.53, 0.07, 0.21}, {0.21, 0.07, 0.53},  // r>g>b, r>b>g, b>r>g
        {0.07, 0.21, 0.53}, {0.07, 0.53, 0.21}, {0.21, 0.53, 0.07},  // b>g>r, g>b>r, g>r>b
        {0.999, 0.001, 0.5}, {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, {0.3125, 0.3125, 0.3125},
    };
    for (const auto& p : points) {
        const RgbCodes out = interpolateTetrahedral(lut, p[0], p[1], p[2]);
        const double ir = 16 * p[0], ig = 16 * p[1], ib = 16 * p[2];
        EXPECT_NEAR(out.r, 50 * ib + 10 * ir + 5, 1e-9) << p[0] << "," << p[1] << "," << p[2];
        EXPECT_NEAR(out.g, 55 * ir + 7 * ig, 1e-9);
        EXPECT_NEAR(out.b, 60 * ig + 2 * ib, 1e-9);
    }
}

// One lit corner, (1, 1, 0) of the first cell: its tetrahedral weight is
// g - b where r > g > b, r - b where g >= r >= b, and 0 in the tetrahedra
// that do not contain it. Trilinear interpolation would give r x g x (1 - b).
TEST(Tetrahedral, WeightsTheCornersOfTheTetrahedronThatHoldsTheColour) {
    LutCodes lut{};
    lut[lutIndex(1, 1, 0)] = {1000, 0, 0};
    const struct {
        double fr, fg, fb, weight;
    } cases[] = {
        {0.5, 0.5, 0.0, 0.5},   {0.75, 0.25, 0.0, 0.25}, {0.25, 0.75, 0.1, 0.15},
        {0.6, 0.3, 0.2, 0.1},   {0.2, 0.1, 0.5, 0.0},    {0.1, 0.4, 0.7, 0.0},
    };
    for (const auto& c : cases) {
        const RgbCodes out = interpolateTetrahedral(lut, c.fr / 16, c.fg / 16, c.fb / 16);
        EXPECT_NEAR(out.r, 1000 * c.weight, 1e-9) << c.fr << "," << c.fg << "," << c.fb;
        EXPECT_EQ(out.g, 0.0);
    }
}

TEST(Tetrahedral, ClampsColoursOutsideZeroToOne) {
    const LutCodes lut = affineLut();
    const RgbCodes high = interpolateTetrahedral(lut, 1.7, -0.2, 1.0);
    const RgbCodes edge = interpolateTetrahedral(lut, 1.0, 0.0, 1.0);
    EXPECT_EQ(high.r, edge.r);
    EXPECT_EQ(high.g, edge.g);
    EXPECT_EQ(high.b, edge.b);
}

// Applying a LUT writes 16-bit samples: code c becomes round(c x 65535 / 1023).
TEST(Tetrahedral, AppliesTheLutToEveryPixelAsSixteenBitSamples) {
    LutCodes lut{};
    for (size_t i = 0; i < kEntries; ++i) {
        const auto code = [](size_t k) { return static_cast<uint32_t>(std::lround(k * 1023.0 / 16)); };
        lut[i] = {code(i % 17), code((i / 17) % 17), 1023 - code(i / 289)};  // blue inverted
    }
    Image image = Image::blank(3, 1, 255);
    const uint16_t samples[] = {0, 0, 0, 255, 255, 255, 0, 128, 255};
    std::copy(std::begin(samples), std::end(samples), image.samples.begin());
    const Image out = applyLut(image, lut);
    ASSERT_EQ(out.maxValue, 65535u);
    ASSERT_EQ(out.width, 3u);
    EXPECT_EQ(out.at(0, 0, 0), 0);
    EXPECT_EQ(out.at(0, 0, 2), 65535);
    EXPECT_EQ(out.at(1, 0, 0), 65535);
    EXPECT_EQ(out.at(1, 0, 2), 0);
    // 128/255 lies between grid points 8 and 9, codes 511.5 -> 512 (rounded) and 575.
    const double p = 128.0 / 255 * 16, f = p - 8;
    const double g = (1 - f) * std::lround(8 * 1023.0 / 16) + f * std::lround(9 * 1023.0 / 16);
    EXPECT_EQ(out.at(2, 0, 1), std::lround(g * 65535 / 1023));
    EXPECT_EQ(out.at(2, 0, 0), 0);
}

}  // namespace
}  // namespace lumivex::tool::test
