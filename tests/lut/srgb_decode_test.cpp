#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <cstdint>
#include <limits>

#include "lut/srgb_decode.h"

namespace lumivex {
namespace {

class SrgbDecode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildDecodeTables(tables); }
    static DecodeTables tables;
};
DecodeTables SrgbDecode::tables;

TEST_F(SrgbDecode, TableFormIsCloseAndTheFastFormExact) {
    // Over the grid's range the table form alone is within 2^-30 of the
    // plain one wherever it trusts itself, and the fast form equals it.
    int trusted = 0;
    for (int k = 0; k <= 4000; ++k) {
        const float v = 0.04f + static_cast<float>(k) * 0.0005f;
        float byTable = 0.0f;
        const float plain = srgbToLinear(v);
        if (srgbToLinearIfCertain(tables, v, byTable)) {
            ++trusted;
            ASSERT_EQ(std::bit_cast<uint32_t>(byTable), std::bit_cast<uint32_t>(plain)) << v;
        }
        ASSERT_EQ(std::bit_cast<uint32_t>(srgbToLinearByTable(tables, v)), std::bit_cast<uint32_t>(plain)) << v;
    }
    EXPECT_GT(trusted, 3900);  // the platform's pow decides only near rounding boundaries
}

TEST_F(SrgbDecode, SpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {0.0f, -0.0f, 0.04045f, 0.040450003f, 1.0f, 2.0f, -1.0f, inf, -inf, 1.0e12f, 1.2e12f,
                    std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()}) {
        EXPECT_EQ(std::bit_cast<uint32_t>(srgbToLinearByTable(tables, v)), std::bit_cast<uint32_t>(srgbToLinear(v))) << v;
    }
    EXPECT_TRUE(std::isnan(srgbToLinearByTable(tables, nan)));
}

// The whole domain runs in lumivex_verify; here every 4099th bit pattern.
TEST_F(SrgbDecode, EqualsThePlainDecodeOnASampleOfEveryFloat) {
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099) {
        const float v = std::bit_cast<float>(static_cast<uint32_t>(bits));
        ASSERT_EQ(std::bit_cast<uint32_t>(srgbToLinearByTable(tables, v)), std::bit_cast<uint32_t>(srgbToLinear(v))) << std::hex << bits;
    }
}

}  // namespace
}  // namespace lumivex
