// The Ultra HDR picture's base image codes and the luminance weights its
// map of one channel uses.
#include <gtest/gtest.h>

#include "lumivex.h"
#include "media/ultra_hdr_picture.h"

namespace lumivex::tool {
namespace {

// The luminance of linear RGB: BT.709's published weights, and P3's (D65).
TEST(UltraHdrPicture, LuminanceWeightsAreThoseOfTheGamutsPrimaries) {
    const struct {
        int gamut;
        std::array<double, 3> weights;
    } cases[] = {{LUMIVEX_GAMUT_BT709, {0.2126, 0.7152, 0.0722}}, {LUMIVEX_GAMUT_P3, {0.2290, 0.6917, 0.0793}}};
    for (const auto& k : cases) {
        const std::array<double, 3> w = luminanceWeights(k.gamut);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(w[c], k.weights[c], 2e-4) << k.gamut << " " << c;
        EXPECT_NEAR(w[0] + w[1] + w[2], 1, 1e-9);
    }
}

// BT.709 red in P3: linear (0.8225, 0.0332, 0.0171), sRGB-encoded 234, 51,
// 35; white and black are themselves; in BT.709 the codes are the picture's.
TEST(UltraHdrPicture, TheBaseHoldsThePictureInTheOutputGamut) {
    Image sdr = Image::blank(3, 1, 255);
    sdr.at(0, 0, 0) = 255;
    for (int c = 0; c < 3; ++c) sdr.at(1, 0, c) = 255;
    const Image p3 = baseImageCodes(sdr, LUMIVEX_GAMUT_P3);
    const int red[3] = {234, 51, 35};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(p3.at(0, 0, c), red[c], 1) << c;
        EXPECT_EQ(p3.at(1, 0, c), 255);
        EXPECT_EQ(p3.at(2, 0, c), 0);
    }
    Image deep = Image::blank(1, 1, 65535);
    deep.at(0, 0, 0) = 65535;
    deep.at(0, 0, 1) = 32768;
    const Image same = baseImageCodes(deep, LUMIVEX_GAMUT_BT709);
    EXPECT_EQ(same.maxValue, 255u);
    EXPECT_EQ(same.at(0, 0, 0), 255);
    EXPECT_EQ(same.at(0, 0, 1), 128);
}

}  // namespace
}  // namespace lumivex::tool
