#include "session/gamut_pairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "media/gamut_table.h"
#include "media/hdr_rendition.h"
#include "session/metadata_options.h"

namespace lumivex::tool {
namespace {

// The engine's matrices are the tool's primaries converted through CIE XYZ
// (D65), rounded to six decimals: a row whose matrix and primaries disagree,
// or whose codes are swapped, shows here.
TEST(GamutPairs, EveryEngineMatrixFollowsTheToolsPrimaries) {
    const std::vector<EngineConversion> all = engineConversions();
    ASSERT_FALSE(all.empty());
    for (const EngineConversion& conversion : all) {
        SCOPED_TRACE(std::to_string(conversion.in) + " to " + std::to_string(conversion.out));
        const Matrix3 derived = rgbToRgbMatrix(gamutRow(conversion.in).primaries, gamutRow(conversion.out).primaries);
        for (size_t k = 0; k < derived.size(); ++k) EXPECT_NEAR(conversion.matrix[k], derived[k], 6e-7) << "entry " << k;
    }
}

TEST(GamutPairs, EachPairIsListedOnceAndJoinsTwoDifferentGamuts) {
    std::set<std::pair<int, int>> seen;
    for (const EngineConversion& conversion : engineConversions()) {
        EXPECT_NE(conversion.in, conversion.out);
        EXPECT_TRUE(seen.emplace(conversion.in, conversion.out).second) << conversion.in << " to " << conversion.out;
    }
}

TEST(GamutPairs, TheEngineConvertsExactlyItsListedPairs) {
    const struct {
        int in, out;
        bool converted;
    } cases[] = {{1, 12, true}, {5, 12, true}, {5, 1, true}, {12, 1, false}, {1, 5, false},
                 {12, 5, false}, {1, 1, false}, {12, 12, false}, {0, 12, false}, {255, 1, false}};
    for (const auto& c : cases) EXPECT_EQ(engineConverts(c.in, c.out), c.converted) << c.in << " to " << c.out;
    EXPECT_EQ(engineConversionList(), "1 to 12, 5 to 12 and 5 to 1");
}

// The warning and the gamut of the LUT's pixels follow the same pairs: the
// output gamut where the engine converts (or the two are one), else the input's.
TEST(GamutPairs, TheLutOutputIsInTheOutputGamutOnlyWhereTheEngineConverts) {
    const struct {
        int in, out, lutGamut;
        bool warned;
    } cases[] = {{1, 12, 12, false}, {5, 12, 12, false}, {5, 1, 1, false}, {5, 5, 5, false},
                 {12, 1, 12, true},  {1, 5, 1, true},    {7, 3, 7, true}};
    for (const auto& c : cases) {
        FrameSettings settings;
        settings.inGamut = c.in;
        settings.outGamut = c.out;
        EXPECT_EQ(gamutOfLutOutput(settings), c.lutGamut) << c.in << " to " << c.out;
        const auto warning = gamutWarning(settings);
        EXPECT_EQ(warning.has_value(), c.warned) << c.in << " to " << c.out;
        if (warning) {
            EXPECT_EQ(*warning, "the engine does not convert gamut " + std::to_string(c.in) + " to " +
                                    std::to_string(c.out) +
                                    " (it converts 1 to 12, 5 to 12 and 5 to 1); the colours pass through unconverted");
        }
    }
}

}  // namespace
}  // namespace lumivex::tool
