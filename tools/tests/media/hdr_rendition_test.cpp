// The HDR rendition's arithmetic against published values.
#include <gtest/gtest.h>

#include <cmath>

#include "lumivex.h"
#include "media/hdr_rendition.h"
#include "support/tool_error.h"

namespace lumivex::tool::test {
namespace {

// SMPTE ST 2084: cd/m^2 and the PQ signal, as published.
TEST(HdrRendition, PqEncodesThePublishedValues) {
    const struct {
        double nits, signal;
    } cases[] = {{100, 0.50808}, {203, 0.58069}, {1000, 0.75183}, {10000, 1.0}, {0, 0.0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(pqFromNits(c.nits), c.signal, 1e-5) << c.nits;
        EXPECT_NEAR(nitsFromPq(c.signal), c.nits, c.nits * 1e-4 + 1e-9) << c.signal;
    }
}

// BT.2100's HLG OETF: 1/12 of scene light at the knee (0.5), full scene
// light at 1, and the reference white of BT.2408 (75 % signal, 203 cd/m^2
// on a 1000 cd/m^2 display).
TEST(HdrRendition, HlgFollowsBt2100) {
    const struct {
        double scene, signal;
    } cases[] = {{0.0, 0.0}, {1.0 / 12, 0.5}, {1.0, 1.0}, {0.25 / 12, std::sqrt(0.25 / 4)}};
    for (const auto& c : cases) {
        EXPECT_NEAR(hlgOetf(c.scene), c.signal, 1e-6) << c.scene;
        EXPECT_NEAR(hlgInverseOetf(c.signal), c.scene, 1e-6) << c.signal;
    }
    const std::array<double, 3> white = nitsFromHlg({0.75, 0.75, 0.75});
    for (double v : white) EXPECT_NEAR(v, 203, 0.5);
    // The nominal peak at full signal (the constants have eight digits),
    // and the way back for a colour.
    for (double v : nitsFromHlg({1, 1, 1})) EXPECT_NEAR(v, kHlgNominalPeak, 1e-3);
    const std::array<double, 3> colour{400, 120, 30};
    const std::array<double, 3> back = nitsFromHlg(hlgFromNits(colour));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], colour[c], 1e-6);
}

// ITU-R BT.2087's BT.709 to BT.2020 matrix, to its four published digits.
TEST(HdrRendition, TheBt709ToBt2020MatrixIsBt2087s) {
    const Matrix3 published{0.6274, 0.3293, 0.0433, 0.0691, 0.9195, 0.0114, 0.0164, 0.0880, 0.8956};
    const Matrix3 m = gamutToBt2020(LUMIVEX_GAMUT_BT709);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], published[k], 5e-5) << k;
}

// Every output gamut shares D65 with BT.2020: white stays white, and BT.2020
// to itself is the identity.
TEST(HdrRendition, WhiteMapsToWhiteForEveryGamut) {
    for (const GamutRow& row : kGamutTable) {
        const int gamut = row.code;
        const Matrix3 m = gamutToBt2020(gamut);
        for (int row = 0; row < 3; ++row) EXPECT_NEAR(m[3 * row] + m[3 * row + 1] + m[3 * row + 2], 1.0, 1e-12) << gamut;
    }
    const Matrix3 same = rgbToRgbMatrix(bt2020Chromaticities(), bt2020Chromaticities());
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(same[k], k % 4 == 0 ? 1.0 : 0.0, 1e-12);
    // P3 red is inside BT.2020 and wider than BT.709's.
    EXPECT_GT(gamutToBt2020(LUMIVEX_GAMUT_P3)[0], gamutToBt2020(LUMIVEX_GAMUT_BT709)[0]);
}

// The raised panel emits srgbToLinear(c / 1023) x W / r for code c.
TEST(HdrRendition, ThePanelEmitsTheCodeTimesSdrWhiteOverTheRatio) {
    const struct {
        double white, ratio;
        uint32_t code;
    } cases[] = {{203, 0.5, 1023}, {203, 0.25, 1023}, {100, 0.5, 512}, {203, 1, 0}};
    for (const auto& c : cases) {
        const PanelRendition panel(LUMIVEX_GAMUT_BT709, c.white, c.ratio);
        const uint16_t sample = static_cast<uint16_t>(std::lround(c.code * 65535.0 / 1023));
        const uint16_t grey[3] = {sample, sample, sample};
        const double v = c.code / 1023.0;
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        // The 16-bit sample holds the code to within 1/65535.
        const double expected = linear * c.white / c.ratio;
        for (double n : panel.nits(grey)) EXPECT_NEAR(n, expected, expected * 1e-4 + 1e-9) << c.code;
        EXPECT_DOUBLE_EQ(panel.peak(), c.white / c.ratio);
    }
}

TEST(HdrRendition, RefusesASdrWhiteOrRatioThatIsNotPositiveAndFinite) {
    const double bad[] = {0.0, -1.0, std::nan(""), INFINITY, -INFINITY};
    for (double v : bad) {
        EXPECT_THROW(PanelRendition(LUMIVEX_GAMUT_BT709, v, 0.5), ToolError) << v;
        EXPECT_THROW(PanelRendition(LUMIVEX_GAMUT_BT709, 203, v), ToolError) << v;
        EXPECT_THROW(SdrRendition(255, v), ToolError) << v;
    }
}

// What each transfer holds: PQ 10000 cd/m^2 a channel; HLG a channel whose
// scene light (display light over 1000 (Yd / 1000)^(1/6)) is at most 1, so
// a neutral up to 1000 cd/m^2 and a lone primary up to 1000 x k^(1/5) for
// its luminance weight k (blue 568.34, red 765.41). Light beyond is written
// as what the clipped signal gives back.
TEST(HdrRendition, LightBeyondWhatTheTransferHoldsIsClipped) {
    const struct {
        HdrTransfer transfer;
        std::array<double, 3> nits, written;
        bool clipped;
    } cases[] = {
        {HdrTransfer::Pq, {9000, 9000, 9000}, {9000, 9000, 9000}, false},
        {HdrTransfer::Pq, {12000, 500, 10000}, {10000, 500, 10000}, true},
        {HdrTransfer::Pq, {-3, 20, 0}, {0, 20, 0}, false},
        {HdrTransfer::Hlg, {1000, 1000, 1000}, {1000, 1000, 1000}, false},
        {HdrTransfer::Hlg, {1200, 1200, 1200}, {1000, 1000, 1000}, true},
        {HdrTransfer::Hlg, {0, 0, 560}, {0, 0, 560}, false},
        {HdrTransfer::Hlg, {0, 0, 600}, {0, 0, 568.34}, true},
        {HdrTransfer::Hlg, {800, 0, 0}, {765.41, 0, 0}, true},
        {HdrTransfer::Hlg, {400, 120, 30}, {400, 120, 30}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.transfer == HdrTransfer::Pq ? "pq " : "hlg ") + std::to_string(c.nits[0]) + " " +
                     std::to_string(c.nits[1]) + " " + std::to_string(c.nits[2]));
        const EncodedLight light = lightAsEncoded(c.transfer, c.nits);
        EXPECT_EQ(light.clipped, c.clipped);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(light.nits[k], c.written[k], 0.01) << k;
    }
    EXPECT_EQ(transferPeak(HdrTransfer::Pq), 10000);
    EXPECT_EQ(transferPeak(HdrTransfer::Hlg), 1000);
}

}  // namespace
}  // namespace lumivex::tool::test
