// The one HDR encoder: its codes at the pictures' and the clips' scales,
// and the light levels it keeps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "media/hdr_encoder.h"

namespace lumivex::tool::test {
namespace {

// The codes are the transfer's signal at the encoder's full scale: 4095
// for the 12-bit pictures, 65535 for a clip's 16-bit frames. The signals
// are those of ST 2084 (PQ) and BT.2100 (HLG, a neutral of display light Yd
// has scene light (Yd / 1000)^(1/1.2)), worked apart: PQ 100 cd/m^2
// 0.508078, 1000 cd/m^2 0.751827; HLG 203 cd/m^2 0.749877, 1000 cd/m^2
// 0.99999999554 (the OETF's constants give 1 within 5e-9). Negative light
// is none.
TEST(HdrEncoder, CodesAreTheSignalAtTheEncodersScale) {
    const struct {
        HdrTransfer transfer;
        double nits;
        uint16_t picture, frame;
    } cases[] = {
        {HdrTransfer::Pq, 100, 2081, 33297},   {HdrTransfer::Pq, 1000, 3079, 49271},
        {HdrTransfer::Pq, 10000, 4095, 65535}, {HdrTransfer::Pq, -5, 0, 0},
        {HdrTransfer::Hlg, 203, 3071, 49143},  {HdrTransfer::Hlg, 1000, 4095, 65535},
        {HdrTransfer::Hlg, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::array<double, 3> nits{c.nits, c.nits, c.nits};
        uint16_t picture[3], frame[3], counted[3];
        HdrEncoder(c.transfer).encodeSignals(nits, picture);
        HdrEncoder(c.transfer, kHdrFrameMaxCode).encodeSignals(nits, frame);
        HdrEncoder counting(c.transfer, kHdrFrameMaxCode);
        counting.encode(nits, counted);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(picture[k], c.picture) << c.nits;
            EXPECT_EQ(frame[k], c.frame) << c.nits;
            EXPECT_EQ(counted[k], c.frame) << c.nits;
        }
    }
}

// measure() counts a pixel as encode() does, into a light of the caller's:
// the brightest channel written, the sum of each pixel's brightest, the
// pixels and the clipped ones (HLG holds a neutral up to 1000 cd/m^2).
// Lights add as maxima and sums.
TEST(HdrEncoder, MeasuresIntoALightOfItsOwnAsEncodeCounts) {
    const HdrEncoder encoder(HdrTransfer::Hlg, kHdrFrameMaxCode);
    PictureLight first, second;
    encoder.measure({100, 40, 20}, first);
    encoder.measure({1200, 1200, 1200}, first);
    encoder.measure({300, 0, 0}, second);
    EXPECT_NEAR(first.brightest, 1000, 0.01);
    EXPECT_NEAR(first.sum, 1100, 0.01);
    EXPECT_EQ(first.clipped.of, 2u);
    EXPECT_EQ(first.clipped.pixels, 1u);
    EXPECT_DOUBLE_EQ(first.clipped.brightest, 1200);
    first.add(second);
    EXPECT_NEAR(first.brightest, 1000, 0.01);
    EXPECT_NEAR(first.sum, 1400, 0.01);
    EXPECT_EQ(first.clipped.of, 3u);
    EXPECT_EQ(first.clipped.pixels, 1u);
}

// The light levels read before a picture ends include it.
TEST(HdrEncoder, ThePictureBeingEncodedCountsBeforeItEnds) {
    HdrEncoder encoder(HdrTransfer::Pq);
    uint16_t codes[3];
    encoder.encode({400, 100, 100}, codes);
    encoder.endPicture();
    encoder.encode({20000, 500, 500}, codes);
    EXPECT_DOUBLE_EQ(encoder.maxContentLight(), 10000);
    EXPECT_EQ(encoder.clipped().of, 2u);
    EXPECT_EQ(encoder.clipped().pixels, 1u);
    EXPECT_DOUBLE_EQ(encoder.maxFrameAverageLight(), 400);
}

// MaxCLL is the brightest channel of any pixel, MaxFALL the largest mean of
// each pixel's brightest channel over a picture.
TEST(HdrEncoder, KeepsTheContentLightLevels) {
    HdrEncoder encoder(HdrTransfer::Pq);
    uint16_t codes[3];
    encoder.encode({100, 300, 50}, codes);
    encoder.encode({10, 10, 10}, codes);
    encoder.endPicture();
    encoder.encode({200, 0, 0}, codes);
    encoder.endPicture();
    EXPECT_DOUBLE_EQ(encoder.maxContentLight(), 300);
    EXPECT_DOUBLE_EQ(encoder.maxFrameAverageLight(), 200);
    EXPECT_EQ(codes[0], std::lround(pqFromNits(200) * kHdrMaxCode));
    EXPECT_EQ(codes[1], 0);
}

// The encoder keeps the light written and what it clipped; the warning is
// one line naming the output, the light before the clip and the share of
// the pixels, and nothing when no pixel was clipped.
TEST(HdrEncoder, CountsAndTheWarningNamesWhatWasClipped) {
    HdrEncoder encoder(HdrTransfer::Hlg);
    uint16_t codes[3];
    encoder.encode({1300, 1300, 1300}, codes);
    encoder.encode({100, 100, 100}, codes);
    encoder.encode({1100, 1100, 1100}, codes);
    encoder.encode({50, 50, 50}, codes);
    encoder.endPicture();
    EXPECT_NEAR(encoder.maxContentLight(), 1000, 0.01);
    EXPECT_NEAR(encoder.maxFrameAverageLight(), (1000 + 100 + 1000 + 50) / 4.0, 0.01);
    EXPECT_EQ(encoder.clipped().pixels, 2u);
    EXPECT_EQ(encoder.clipped().of, 4u);
    EXPECT_DOUBLE_EQ(encoder.clipped().brightest, 1300);
    EXPECT_EQ(clippedLightWarning("o.avif", HdrTransfer::Hlg, encoder.clipped()),
              "o.avif: light up to 1300 cd/m^2 in 50% of the pixels is beyond what HLG holds (a nominal peak of "
              "1000 cd/m^2): clipped, and the light levels and mastering display state the light written");
    EXPECT_EQ(clippedLightWarning("o.avif", HdrTransfer::Pq, ClippedLight{0, 4, 0}), "");
}

}  // namespace
}  // namespace lumivex::tool::test
