// BT.2446 Method C's curve and crosstalk against values worked from the
// Report's formulas outside the code: the knee from k1..k4, the inverse
// k_ip (exp((Y - k4) / k2) + k3) above it and Y / k1 below.
#include <gtest/gtest.h>

#include <cmath>

#include "reference/bt2446c.h"
#include "support/tool_error.h"

namespace lumivex::tool::test {
namespace {

// k2 ln(1 - 0.74204) + k4 = 58.535067, over k1 = 69.849249 cd/m^2.
TEST(Bt2446c, TheKneeFollowsFromTheConstants) {
    EXPECT_NEAR(bt2446cSdrKnee(), 58.535067, 1e-5);
    EXPECT_NEAR(bt2446cHdrKnee(), 69.849249, 1e-5);
}

// The inverse at black, in the linear part, at the knee, at SDR white and
// at 109 % super-white, and the forward curve back from each.
TEST(Bt2446c, TheInverseCurveGivesTheWorkedValues) {
    const struct {
        double sdr, hdr;
    } cases[] = {{0, 0}, {10, 11.932889}, {50, 59.664447}, {58.535067, 69.849249}, {100, 332.582120},
                 {109, 561.370719}};
    for (const auto& c : cases) {
        EXPECT_NEAR(bt2446cHdrFromSdr(c.sdr), c.hdr, 1e-5) << c.sdr;
        EXPECT_NEAR(bt2446cSdrFromHdr(c.hdr), c.sdr, 1e-5) << c.hdr;
    }
    // The forward curve on its own: the Report's nominal peak and BT.2408's
    // HDR reference white.
    EXPECT_NEAR(bt2446cSdrFromHdr(1000), 118.377277, 1e-5);
    EXPECT_NEAR(bt2446cSdrFromHdr(203), 90.652242, 1e-5);
}

// Both parts meet at the knee, and the inverse rises over the whole SDR
// range, 0..109 % in steps of a 10-bit code.
TEST(Bt2446c, TheInverseIsContinuousAndRising) {
    const double knee = bt2446cSdrKnee();
    EXPECT_NEAR(bt2446cHdrFromSdr(knee - 1e-9), bt2446cHdrFromSdr(knee), 1e-6);
    double previous = -1;
    for (int code = 0; code <= 1115; ++code) {
        const double hdr = bt2446cHdrFromSdr(code * 100.0 / 1023);
        EXPECT_GT(hdr, previous) << code;
        previous = hdr;
    }
}

TEST(Bt2446c, TheCrosstalkMatrixAndItsInverse) {
    // alpha 0.05: 0.9 and 0.05, and back 0.95 / 0.85 and -0.05 / 0.85.
    const Matrix3 forward = bt2446cCrosstalk(0.05);
    const Matrix3 inverse = bt2446cInverseCrosstalk(0.05);
    for (int k = 0; k < 9; ++k) {
        const bool diagonal = k % 4 == 0;
        EXPECT_NEAR(forward[k], diagonal ? 0.9 : 0.05, 1e-12) << k;
        EXPECT_NEAR(inverse[k], diagonal ? 1.1176470588 : -0.0588235294, 1e-9) << k;
    }
    // The round trip of a pixel, for several alphas.
    for (double alpha : {0.0, 0.05, 0.2, 0.33}) {
        const Matrix3 a = bt2446cCrosstalk(alpha), b = bt2446cInverseCrosstalk(alpha);
        const double v[3] = {80, 20, 5};
        for (int row = 0; row < 3; ++row) {
            double mixed[3];
            for (int r = 0; r < 3; ++r) mixed[r] = a[3 * r] * v[0] + a[3 * r + 1] * v[1] + a[3 * r + 2] * v[2];
            EXPECT_NEAR(b[3 * row] * mixed[0] + b[3 * row + 1] * mixed[1] + b[3 * row + 2] * mixed[2], v[row], 1e-9)
                << alpha << " " << row;
        }
    }
    for (double alpha : {-0.01, 0.34, std::nan("")}) EXPECT_THROW(bt2446cCrosstalk(alpha), ToolError) << alpha;
}

// A grey keeps its chromaticity and takes the curve's value; a colour above
// the knee goes through the crosstalk: BT.2020 (96.5968, 99.1040, 29.6095)
// mixes to luminance 91.4412 (0.2627 R + 0.6780 G + 0.0593 B), whose gain
// 2.43874 is undone by the inverse crosstalk to (223.011, 228.800, 68.359).
TEST(Bt2446c, APixelThroughTheWholeConversion) {
    for (double v : bt2446cHdrFromSdrPixel({100, 100, 100}, 0.05)) EXPECT_NEAR(v, 332.582120, 1e-5);
    for (double v : bt2446cHdrFromSdrPixel({0, 0, 0}, 0.05)) EXPECT_EQ(v, 0.0);
    const std::array<double, 3> hdr =
        bt2446cHdrFromSdrPixel({96.59679813828805, 99.10400690014974, 29.609524541588748}, 0.05);
    const double expected[3] = {223.01126, 228.79961, 68.35897};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(hdr[c], expected[c], 1e-4) << c;
}

}  // namespace
}  // namespace lumivex::tool::test
