#include "plot/svg_axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivex::tool::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(SvgAxes, NiceStepIsOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        double range;
        int count;
        double step;
    };
    const Case cases[] = {
        {1, 8, 0.2},      // 0.125 -> 0.2
        {10, 4, 5},       // 2.5 -> 5
        {7, 7, 1},        // 1 -> 1
        {800, 8, 100},    // 100 -> 100
        {850000, 8, 2e5}, // 106250 -> 2e5
        {3, 0, 5},        // a count below 1 is taken as 1
        {0, 8, 1},        // no range: 1
        {-5, 8, 1},
        {kInf, 8, 1},
        {kNan, 8, 1},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(niceStep(c.range, c.count), c.step) << c.range << " / " << c.count;
}

// Whatever the range and step, an axis draws a handful of lines: a step
// too fine for the range becomes niceStep(range, 8).
TEST(SvgAxes, GridValuesAreBoundedWhateverTheStep) {
    struct Case {
        double from, to, step;
        std::vector<double> values;
    };
    const Case cases[] = {
        {0, 1, 0.25, {0, 0.25, 0.5, 0.75, 1}},
        {0, 1, 0.2, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {2, 2, 1, {2}},
        {1, 3.5, 1, {1, 2, 3}},
        {0, 49, 1, [] {
             std::vector<double> v;
             for (int k = 0; k < 50; ++k) v.push_back(k);
             return v;
         }()},                                             // 50 lines: the most drawn as asked
        {0, 50, 1, {0, 10, 20, 30, 40, 50}},               // 51 would be too many: step 10
        {0, 100, 1, {0, 20, 40, 60, 80, 100}},             // 12.5 -> 20
        {0, 1, 1e-300, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {0, 1e40, 1, {0, 2e39, 4e39, 6e39, 8e39, 1e40}},   // 1.25e39 -> 2e39
        {0, 3.5e38, 1, {0, 5e37, 1e38, 1.5e38, 2e38, 2.5e38, 3e38, 3.5e38}},
        {0, kInf, 1, {}},
        {0, kNan, 1, {}},
        {kNan, 1, 1, {}},
        {1, 0, 0.1, {}},
        {0, 1, 0, {}},
        {0, 1, -0.25, {}},
        {0, 1, kInf, {}},
        {0, 1, kNan, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " by " + std::to_string(c.step));
        const std::vector<double> values = gridValues(c.from, c.to, c.step);
        ASSERT_EQ(values.size(), c.values.size());
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_NEAR(values[k], c.values[k], std::fabs(c.values.back()) * 1e-12) << k;
    }
}

TEST(SvgAxes, TheGridsDrawOneLineAndOneLabelPerValue) {
    const auto count = [](const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
        return n;
    };
    const Scale y{0, 1e30, 500, 60};
    const std::string grid = valueGrid(y, 1, 80, 690, 8, 2);
    EXPECT_EQ(count(grid, "<line"), 6u);  // 0, 2e29, ..., 1e30
    EXPECT_EQ(count(grid, "<text"), 6u);
    EXPECT_NE(grid.find(">1e+30</text>"), std::string::npos) << grid;
    const Scale x{0, 1, 80, 690};
    const std::string ticks = tickGrid(x, 1e-9, 470, 60, "#e0e0e0", 488, 1);
    EXPECT_EQ(count(ticks, "<line"), 6u);
    EXPECT_NE(ticks.find(">0.6</text>"), std::string::npos) << ticks;
}

}  // namespace
}  // namespace lumivex::tool::test
