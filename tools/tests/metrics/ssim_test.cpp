// SSIM against values worked outside the code: by hand for flat planes (no
// variance, so only the luminance term is left), and by a direct,
// window-by-window evaluation of the published formula in another language
// for a patterned pair, typed in here.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "metrics/ssim.h"
#include "support/tool_error.h"

namespace lumivex::tool::test {
namespace {

// a = ((7x + 3y) mod 10) / 10; b = 0.8 a + 0.1 + 0.02 ((x y) mod 3), each
// times `scale`.
struct PatternPair {
    std::vector<double> a, b;
    PatternPair(uint32_t width, uint32_t height, double scale) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const double v = ((x * 7 + y * 3) % 10) / 10.0;
                a.push_back(scale * v);
                b.push_back(scale * (0.8 * v + 0.1 + ((x * y) % 3) * 0.02));
            }
    }
};

TEST(Ssim, MatchesTheFormulaWorkedOutside) {
    // Flat 0.5 against flat 0.25, range 1: (2 x 0.125 + C1) / (0.25 + 0.0625 + C1)
    // with C1 = 0.0001.
    const std::vector<double> half(11 * 11, 0.5), quarter(11 * 11, 0.25);
    EXPECT_NEAR(ssim(half.data(), quarter.data(), 11, 11, 1), 0.2501 / 0.3126, 1e-10);

    // 12 x 13, so 2 x 3 window positions.
    const struct {
        double scale, range, expected;
    } cases[] = {
        {1, 1, 0.9718810064},
        {100, 100, 0.9718810064},  // values and range scaled together: the same
        {1, 255, 0.9998172633},    // a wide range hides the same differences
    };
    for (const auto& c : cases) {
        const PatternPair p(12, 13, c.scale);
        EXPECT_NEAR(ssim(p.a.data(), p.b.data(), 12, 13, c.range), c.expected, 1e-9) << c.range;
    }
}

TEST(Ssim, OfIdenticalPlanesIsOne) {
    const PatternPair p(20, 15, 3);
    EXPECT_NEAR(ssim(p.a.data(), p.a.data(), 20, 15, 3), 1.0, 1e-12);
}

TEST(Ssim, RefusesASmallPlaneOrABadRange) {
    const std::vector<double> plane(11 * 11, 0.5);
    EXPECT_THROW(ssim(plane.data(), plane.data(), 10, 12, 1), ToolError);
    EXPECT_THROW(ssim(plane.data(), plane.data(), 12, 10, 1), ToolError);
    for (double range : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(ssim(plane.data(), plane.data(), 11, 11, range), ToolError) << range;
}

}  // namespace
}  // namespace lumivex::tool::test
