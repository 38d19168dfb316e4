// The figures over a Delta E ITP map, with counts and ranks worked by hand.
#include <gtest/gtest.h>

#include <vector>

#include "metrics/delta_e_figures.h"
#include "support/tool_error.h"

namespace lumivex::tool::test {
namespace {

TEST(DeltaEFigures, MeanRanksAndSharesOfAMap) {
    // 9.5, 9.0, ..., 0: twenty differences i / 2, given out of order.
    std::vector<double> map;
    for (int i = 19; i >= 0; --i) map.push_back(0.5 * i);
    const DeltaEFigures f = deltaEFiguresOf(map);
    EXPECT_DOUBLE_EQ(f.mean, 4.75);         // (0 + ... + 19) / 2 / 20
    EXPECT_DOUBLE_EQ(f.p95, 9.0);           // rank ceil(0.95 x 20) = 19
    EXPECT_DOUBLE_EQ(f.p99, 9.5);           // rank ceil(0.99 x 20) = 20
    EXPECT_DOUBLE_EQ(f.shareAbove1, 0.85);  // 1.5 .. 9.5: 17 of 20 (1 itself is not above)
    EXPECT_DOUBLE_EQ(f.shareAbove5, 0.45);  // 5.5 .. 9.5: 9 of 20
}

TEST(DeltaEFigures, OfTwoPictures) {
    const std::vector<double> grey(4 * 3, 100.0);
    std::vector<double> stepped = grey;
    stepped[2 * 3] = stepped[2 * 3 + 1] = stepped[2 * 3 + 2] = 200;  // the third pixel at 200 cd/m^2
    const LightView a{2, 2, grey.data()}, b{2, 2, stepped.data()};

    const DeltaEFigures same = deltaEItpFigures(a, a);
    EXPECT_EQ(same.mean, 0);
    EXPECT_EQ(same.p99, 0);
    EXPECT_EQ(same.shareAbove1, 0);

    // One pixel of four at 720 x (PQ(0.02) - PQ(0.01)) = 51.159473.
    const std::vector<double> map = deltaEItpMap(a, b);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map[0], 0);
    EXPECT_NEAR(map[2], 51.159473, 1e-5);
    const DeltaEFigures f = deltaEItpFigures(a, b);
    EXPECT_NEAR(f.mean, 51.159473 / 4, 1e-5);
    EXPECT_NEAR(f.p95, 51.159473, 1e-5);  // rank ceil(3.8) = 4 of 4
    EXPECT_DOUBLE_EQ(f.shareAbove1, 0.25);
    EXPECT_DOUBLE_EQ(f.shareAbove5, 0.25);
}

TEST(DeltaEFigures, RefusesPicturesThatDoNotMatch) {
    const std::vector<double> light(6 * 3, 100.0);
    const LightView wide{3, 2, light.data()}, tall{2, 3, light.data()}, empty{0, 2, light.data()};
    EXPECT_THROW(deltaEItpMap(wide, tall), ToolError);
    EXPECT_THROW(deltaEItpMap(empty, empty), ToolError);
    EXPECT_NO_THROW(deltaEItpMap(wide, wide));
}

}  // namespace
}  // namespace lumivex::tool::test
