// PSNR worked by hand: 10 log10(peak^2 / MSE).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "metrics/psnr.h"
#include "support/tool_error.h"

namespace lumivex::tool::test {
namespace {

TEST(Psnr, WorkedByHand) {
    const std::vector<double> zeros(4, 0.0), tenths(4, 0.1), oneOff = {0, 0, 0, 2};
    const struct {
        const std::vector<double>& a;
        const std::vector<double>& b;
        double peak, db;
    } cases[] = {
        {zeros, tenths, 1, 20},   // MSE 0.01
        {zeros, tenths, 10, 40},  // peak 10: 100 / 0.01
        {zeros, oneOff, 2, 10 * std::log10(4.0 / 1.0)},  // MSE 4 / 4 = 1
    };
    for (const auto& c : cases) EXPECT_NEAR(psnr(c.a.data(), c.b.data(), c.a.size(), c.peak), c.db, 1e-9) << c.db;
    EXPECT_EQ(psnr(tenths.data(), tenths.data(), 4, 1), std::numeric_limits<double>::infinity());
}

TEST(Psnr, RefusesNoValuesOrABadPeak) {
    const std::vector<double> v(2, 1.0);
    EXPECT_THROW(psnr(v.data(), v.data(), 0, 1), ToolError);
    EXPECT_THROW(psnr(v.data(), v.data(), 2, 0), ToolError);
    EXPECT_THROW(psnr(v.data(), v.data(), 2, std::nan("")), ToolError);
}

}  // namespace
}  // namespace lumivex::tool::test
