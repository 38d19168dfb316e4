/*
 * Pins the search for the bin where the brightest thousandth of the counts begins, and the exact
 * double each bin maps to as a level.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "stats/highlight_bin.h"
#include "support/histograms.h"

namespace lumivex {
namespace {

using test::histogramOf;

TEST(HighlightBin, FindsWhereTheTopShareReachesOneInAThousand) {
    LumaHistogram h = histogramOf({{10, 1998}, {240, 1}, {250, 1}});
    // The second argument is the reciprocal of the total. Bin 250 holds 1 / 2000, too little;
    // adding bin 240 makes 2 / 2000, which is enough.
    EXPECT_EQ(findHighlightBin(h, 1.0f / 2000.0f), 240);
    EXPECT_EQ(findHighlightBin(h, 1.0f / 1000.0f), 250);
    EXPECT_EQ(findHighlightBin(histogramOf({{0, 5}}), 0.2f), 0);
    // An empty histogram has an infinite reciprocal and must still end at bin 0.
    EXPECT_EQ(findHighlightBin(LumaHistogram{}, 1.0f / 0.0f), 0);
}

TEST(HighlightLevel, UsesTheSingleTwoPointTwoWidened) {
    // pow(k x 0.00392156862745098, 2.200000047683716); the double 2.2 gives
    // other values in every row.
    struct Case {
        int32_t bin;
        double level;
    };
    const Case cases[] = {
        {0, 0.0},
        {183, 0x1.ed84e29e79f32p-2},  // 2.2: 0x1.ed84e3217796ep-2
        {200, 0x1.2c04a66a7efcbp-1},
        {220, 0x1.72021f882a446p-1},
        {240, 0x1.c0120869c96e8p-1},  // 2.2: 0x1.c012087f84a3bp-1
        {250, 0x1.ea2c585028c94p-1},
        {255, 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(highlightLevel(c.bin), c.level) << c.bin;
}

}  // namespace
}  // namespace lumivex
