// The gain map's arithmetic: codes of log2 gains, and the map of small
// pictures worked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "lumivex.h"
#include "media/gain_map.h"
#include "media/ultra_hdr_picture.h"

namespace lumivex::tool {
namespace {

GainMapParameters range(double min, double max, double gamma) {
    GainMapParameters p;
    p.minLog2 = {min, min, min};
    p.maxLog2 = {max, max, max};
    p.gamma = {gamma, gamma, gamma};
    return p;
}

// code = round(255 x ((g - min) / (max - min))^gamma), clamped to the range.
TEST(GainMap, ALog2GainIsItsPlaceInTheRangeRaisedToGamma) {
    const struct {
        double log2Gain, gamma;
        int code;
    } cases[] = {
        {-1, 1, 0},   {3, 1, 255}, {1, 1, 128},  // 127.5 rounds up
        {-2, 1, 0},   {4, 1, 255},               // outside the range: clamped
        {1, 2, 64},                              // 0.25 x 255 = 63.75
        {0, 2, 16},                              // 0.0625 x 255 = 15.94
    };
    for (const auto& k : cases) {
        const GainMapParameters p = range(-1, 3, k.gamma);
        EXPECT_EQ(gainCode(k.log2Gain, p, 0), k.code) << k.log2Gain << " gamma " << k.gamma;
    }
}

TEST(GainMap, ParametersLieOnTheDenominatorOnTheSafeSide) {
    const double grid = 1.0 / static_cast<double>(kGainMapDenominator);
    EXPECT_EQ(onDenominator(0.3, true), std::floor(0.3 / grid) * grid);
    EXPECT_EQ(onDenominator(0.3, false), std::ceil(0.3 / grid) * grid);
    EXPECT_LE(onDenominator(-0.3, true), -0.3);
    EXPECT_EQ(onDenominator(2, true), 2);
    EXPECT_EQ(onDenominator(2, false), 2);
}

// White raised to the panel's peak, black kept: log2((1/r + 1/64) / (1 + 1/64))
// and log2(1) = 0 at ratio 0.5: the range 0 .. log2(129 / 65), codes 255 and
// 0, capacity log2(2) = 1.
TEST(GainMap, WhiteRaisedAndBlackKeptSpanTheMap) {
    Image sdr = Image::blank(2, 1, 255), lut = Image::blank(2, 1, 65535);
    for (int c = 0; c < 3; ++c) {
        sdr.at(0, 0, c) = 255;
        lut.at(0, 0, c) = 65535;
    }
    const GainMap map = computeGainMap(sdr, lut, 0.5, 3, GainMapResolution::Full, luminanceWeights(LUMIVEX_GAMUT_BT709));
    const double white = std::log2(129.0 / 65.0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(map.parameters.minLog2[c], 0);
        EXPECT_GE(map.parameters.maxLog2[c], white);
        EXPECT_LT(map.parameters.maxLog2[c], white + 1.0 / static_cast<double>(kGainMapDenominator));
        EXPECT_EQ(map.codes.at(0, 0, c), 255);
        EXPECT_EQ(map.codes.at(1, 0, c), 0);
    }
    EXPECT_EQ(map.parameters.capacityMin, 0);
    EXPECT_EQ(map.parameters.capacityMax, 1);
    EXPECT_EQ(map.parameters.channels, 3);
}

// On luminance, red raised four times (ratio 0.25) has the gain
// (4 x 0.2126 + 1/64) / (0.2126 + 1/64) in every channel; a map of colour
// keeps red's own gain, log2((4 + 1/64) / (1 + 1/64)), and 0 in the others.
TEST(GainMap, OneChannelTakesTheGainOfLuminanceAndThreeTheirOwn) {
    Image sdr = Image::blank(2, 1, 255), lut = Image::blank(2, 1, 65535);
    sdr.at(0, 0, 0) = 255;
    lut.at(0, 0, 0) = 65535;
    const GainMap luma = computeGainMap(sdr, lut, 0.25, 1, GainMapResolution::Full, luminanceWeights(LUMIVEX_GAMUT_BT709));
    const double y = 0.2126, lumaGain = std::log2((4 * y + 1.0 / 64) / (y + 1.0 / 64));
    EXPECT_EQ(luma.parameters.channels, 1);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(luma.parameters.maxLog2[c], lumaGain, 1e-3);
        EXPECT_EQ(luma.parameters.minLog2[c], 0);
        EXPECT_EQ(luma.codes.at(0, 0, c), 255);
        EXPECT_EQ(luma.codes.at(1, 0, c), 0);
    }
    const GainMap colour = computeGainMap(sdr, lut, 0.25, 3, GainMapResolution::Full, luminanceWeights(LUMIVEX_GAMUT_BT709));
    EXPECT_NEAR(colour.parameters.maxLog2[0], std::log2((4 + 1.0 / 64) / (1 + 1.0 / 64)), 1e-6);
    EXPECT_EQ(colour.codes.at(0, 0, 0), 255);
    for (int c = 1; c < 3; ++c) EXPECT_EQ(colour.codes.at(0, 0, c), colour.codes.at(1, 0, c)) << c;
    EXPECT_EQ(colour.parameters.capacityMax, 2);
}

// A quarter map takes the mean log2 gain of each 2 x 2 block; blocks cut by
// an odd edge take the pixels there are. In a 3 x 3 picture whose raised
// white pixels have the gain g and the rest none:
//   W W W        block (0,0): W W / K K -> g / 2    block (1,0): W / W -> g
//   K K W        block (0,1): K K       -> 0        block (1,1): W     -> g
//   K K W
TEST(GainMap, AQuarterMapAveragesTheLog2GainsOfEachBlock) {
    Image sdr = Image::blank(3, 3, 255), lut = Image::blank(3, 3, 65535);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            if (y == 0 || x == 2)
                for (int c = 0; c < 3; ++c) {
                    sdr.at(x, y, c) = 255;
                    lut.at(x, y, c) = 65535;
                }
    const GainMap map = computeGainMap(sdr, lut, 0.5, 3, GainMapResolution::Quarter, luminanceWeights(LUMIVEX_GAMUT_BT709));
    ASSERT_EQ(map.codes.width, 2u);
    ASSERT_EQ(map.codes.height, 2u);
    const double g = std::log2(129.0 / 65.0), max = map.parameters.maxLog2[0];
    EXPECT_EQ(map.codes.at(0, 0, 1), std::lround(255 * (g / 2) / max));
    EXPECT_EQ(map.codes.at(1, 0, 1), 255);
    EXPECT_EQ(map.codes.at(0, 1, 1), 0);
    EXPECT_EQ(map.codes.at(1, 1, 1), 255);
}

}  // namespace
}  // namespace lumivex::tool
