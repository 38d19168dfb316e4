// A frame's light encoded for an HDR clip: where its codes go, and which
// pixels its light levels count.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "media/hdr_encoder.h"
#include "render/hdr_light.h"

namespace lumivex::tool::test {
namespace {

// Pixel x, y of a 5 x 4 picture emits the neutral 10 (x + 1) + 100 y
// cd/m^2, which PQ holds as it is.
std::array<double, 3> ramp(uint32_t x, uint32_t y) {
    const double v = 10.0 * (x + 1) + 100.0 * y;
    return {v, v, v};
}

// The codes go at `offset` with the row stride given, each pixel's as the
// encoder gives it; the light counts every pixel but those under the label
// box (x 1..2, y 0..1 here), on any number of threads alike.
TEST(HdrLight, EncodesEveryPixelAndCountsThoseNotCovered) {
    const HdrEncoder encoder(HdrTransfer::Pq, kHdrFrameMaxCode);
    const uint32_t width = 5, height = 4, stride = 7 * 3, offset = 2 * 3;
    LabelBox covered;
    covered.left = 1;
    covered.right = 3;
    covered.top = 0;
    covered.bottom = 2;
    // The light of the pixels outside the box, worked out by hand: every
    // pixel's sum is 10 (1 + .. + 5) x 4 + 100 (0 + 1 + 2 + 3) x 5 = 3600,
    // less the box's 20 + 30 + 120 + 130 = 300.
    const double sum = 3600 - 300;
    for (uint32_t threads : {1u, 2u, 3u, 4u}) {
        std::vector<uint16_t> signal(static_cast<size_t>(stride) * height, 7);
        const PictureLight light = renderHdrLight(encoder, width, height, ramp, signal.data(), stride, offset, covered,
                                                  threads);
        EXPECT_DOUBLE_EQ(light.brightest, 350) << threads;
        EXPECT_DOUBLE_EQ(light.sum, sum) << threads;
        EXPECT_EQ(light.clipped.of, 16u) << threads;
        EXPECT_EQ(light.clipped.pixels, 0u) << threads;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < 7; ++x) {
                const uint16_t* at = signal.data() + y * stride + x * 3;
                if (x < 2) {  // before the offset: untouched
                    EXPECT_EQ(at[0], 7) << x << "," << y;
                    continue;
                }
                uint16_t expected[3];
                encoder.encodeSignals(ramp(x - 2, y), expected);
                EXPECT_EQ(at[0], expected[0]) << x << "," << y;
                EXPECT_EQ(at[2], expected[2]) << x << "," << y;
            }
    }
}

// Without a place for the codes, only the light is taken.
TEST(HdrLight, MeasuresWithoutEncoding) {
    const HdrEncoder encoder(HdrTransfer::Hlg, kHdrFrameMaxCode);
    const PictureLight light = renderHdrLight(
        encoder, 3, 2, [](uint32_t x, uint32_t) { return std::array<double, 3>{x == 2 ? 1500.0 : 100.0, 100, 100}; },
        nullptr, 0, 0, LabelBox{}, 2);
    EXPECT_EQ(light.clipped.of, 6u);
    EXPECT_EQ(light.clipped.pixels, 2u);  // a red of 1500 beside 100 passes what HLG holds
    EXPECT_DOUBLE_EQ(light.clipped.brightest, 1500);
    EXPECT_LT(light.brightest, 1500);
}

}  // namespace
}  // namespace lumivex::tool::test
