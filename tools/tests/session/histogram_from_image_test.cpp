#include "session/histogram_from_image.h"

#include <gtest/gtest.h>

#include <numeric>

#include "testing/picture_forms.h"

namespace lumivex::tool::test {
namespace {

// Luma codes with the BT.601 weights 0.299, 0.587, 0.114, rounded to nearest.
TEST(HistogramFromImage, LumaCodeUsesTheBt601Weights) {
    const struct {
        uint32_t r, g, b;
        uint8_t luma;
    } cases[] = {
        {0, 0, 0, 0},       {255, 255, 255, 255}, {255, 0, 0, 76},   // 76.245
        {0, 255, 0, 150},   // 149.685
        {0, 0, 255, 29},    // 29.07
        {100, 100, 100, 100}, {10, 20, 200, 38},  // 2.99 + 11.74 + 22.8 = 37.53
        {1, 1, 0, 1},       // 0.886
        {0, 1, 3, 1},       // 0.929
    };
    for (const auto& c : cases) {
        const double exact = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        SCOPED_TRACE(exact);
        EXPECT_EQ(lumaCode(c.r, c.g, c.b), c.luma);
        EXPECT_NEAR(lumaCode(c.r, c.g, c.b), exact, 0.5);
    }
    // The swapped weights of another standard would give other codes.
    EXPECT_NE(lumaCode(255, 0, 0), lumaCode(0, 0, 255));
}

TEST(HistogramFromImage, CountsEveryPixelInItsLumaBin) {
    Image image = Image::blank(4, 2, 255);
    const uint16_t pixels[8][3] = {{255, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                   {0, 0, 0},   {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    for (uint32_t p = 0; p < 8; ++p)
        for (int c = 0; c < 3; ++c) image.at(p % 4, p / 4, c) = pixels[p][c];
    const LumaHistogram h = histogramFromImage(image);
    EXPECT_EQ(h.bins[76], 2u);
    EXPECT_EQ(h.bins[150], 1u);
    EXPECT_EQ(h.bins[29], 1u);
    EXPECT_EQ(h.bins[0], 1u);
    EXPECT_EQ(h.bins[255], 3u);
    EXPECT_EQ(std::accumulate(std::begin(h.bins), std::end(h.bins), 0u), 8u);
}

// A 16-bit picture counts like the 8-bit picture of its nearest codes.
TEST(HistogramFromImage, ReducesSixteenBitPicturesToEightBitCodes) {
    Image sixteen = Image::blank(3, 1, 65535);
    const uint16_t values[] = {65535, 65535, 65535, 257 * 128, 257 * 128, 257 * 128, 128, 128, 128};
    std::copy(std::begin(values), std::end(values), sixteen.samples.begin());
    const LumaHistogram h = histogramFromImage(sixteen);
    EXPECT_EQ(h.bins[255], 1u);
    EXPECT_EQ(h.bins[128], 1u);
    EXPECT_EQ(h.bins[0], 1u);  // 128 / 257 rounds to 0
}

}  // namespace
}  // namespace lumivex::tool::test
