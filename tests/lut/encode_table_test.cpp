/*
 * Compares the table-driven encode from linear light to a 10-bit code with the plain computation.
 * threshold[c] holds the bit pattern of the smallest float that reaches code c, so the tests look
 * hardest around those patterns and then sample the whole range of floats. The branchless
 * quantiser is held to quantiseCode in a similar way.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>

#include "lut/colour_encoding.h"
#include "lut/encode_table.h"

namespace lumivex {
namespace {

// The table is built once for the suite and shared; the tests only read it, so their order does
// not matter.
class EncodeTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        table = std::make_unique<EncodeTable>();
        ASSERT_TRUE(buildEncodeTable(*table));
    }
    static std::unique_ptr<EncodeTable> table;
};
std::unique_ptr<EncodeTable> EncodeTableTest::table;

TEST_F(EncodeTableTest, ThresholdsAreWhereEachCodeBegins) {
    for (uint32_t c = 1; c <= 1023; ++c) {
        const uint32_t t = table->threshold[c];
        // Bit patterns of positive floats sort like their values, so integers can be compared
        // here, and t - 1 is the next float below.
        ASSERT_GT(t, table->threshold[c - 1]) << c;
        ASSERT_GE(encodeLinearPlain(std::bit_cast<float>(t)), c) << c;
        ASSERT_LT(encodeLinearPlain(std::bit_cast<float>(t - 1)), c) << c;
    }
    // Code 1 begins where v x 12.92 x 1023 reaches 1, code 1023 just below 1.0.
    EXPECT_NEAR(std::bit_cast<float>(table->threshold[1]), 1.0 / (12.92 * 1023.0), 1e-9);
    EXPECT_LT(std::bit_cast<float>(table->threshold[1023]), 1.0f);
}

TEST_F(EncodeTableTest, EqualsThePlainEncodeAroundEveryThresholdAndOnSpecialValues) {
    for (uint32_t c = 1; c <= 1023; ++c) {
        for (uint32_t d = 0; d <= 3; ++d) {
            for (uint32_t bits : {table->threshold[c] - d, table->threshold[c] + d}) {
                ASSERT_EQ(encodeLinear(*table, std::bit_cast<float>(bits)), encodeLinearPlain(std::bit_cast<float>(bits))) << std::hex << bits;
            }
        }
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {0.0f, -0.0f, 1.0f, 0.99999994f, 2.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                    -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                    std::numeric_limits<float>::max(), -1.0f, 0.0031308f, 0.5f}) {
        EXPECT_EQ(encodeLinear(*table, v), encodeLinearPlain(v)) << v;
    }
}

// The whole domain runs in lumivex_verify; here every 4099th bit pattern.
TEST_F(EncodeTableTest, EqualsThePlainEncodeOnASampleOfEveryFloat) {
    // The counter needs 64 bits: a 32-bit one could never exceed 0xFFFFFFFF and the loop would not
    // end. The upper half of the range brings in the negative values.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099) {
        const float v = std::bit_cast<float>(static_cast<uint32_t>(bits));
        ASSERT_EQ(encodeLinear(*table, v), encodeLinearPlain(v)) << std::hex << bits;
    }
}

TEST(QuantiseCodeFast, EqualsQuantiseCodeOnEdgesAndASample) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {0.5f, 1.0f, 1.0e30f, inf, -inf, -1.0e30f, std::nanf(""), -0.0f, 0.000977f, 0.001f,
                    1022.9999f / 1023.0f, std::numeric_limits<float>::denorm_min()}) {
        EXPECT_EQ(quantiseCodeBranchless(v), quantiseCode(v)) << v;
    }
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099) {
        const float v = std::bit_cast<float>(static_cast<uint32_t>(bits));
        ASSERT_EQ(quantiseCodeBranchless(v), quantiseCode(v)) << std::hex << bits;
    }
}

}  // namespace
}  // namespace lumivex
