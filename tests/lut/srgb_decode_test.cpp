#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "lut/srgb_decode.h"
#include "support/decode_near_halfway.h"

namespace lumivex {
namespace {

class SrgbDecode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildDecodeTables(tables); }
    static DecodeTables tables;
};
DecodeTables SrgbDecode::tables;

TEST_F(SrgbDecode, TheTableIsCloseAndTheFormByTableExact) {
    // Over the grid's range the table form alone is within 2^-30 of the
    // plain one wherever it trusts itself, and the form by table equals it.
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

// The base of the power for a decode input on the table's branch.
double powerBase(float v) { return std::fma(static_cast<double>(v), 0.9478672985781991, 0.05213270142180095); }

// The decode's exact value rounded once to single precision: pow(u, 2.4) in
// long double (2.4 as the double the plain form passes).
float accurateDecode(float v) {
    return static_cast<float>(std::pow(static_cast<long double>(powerBase(v)), static_cast<long double>(2.4)));
}

// How far a double lies from the nearest halfway point of single precision,
// in units of its last place: what the rounding guard measures.
uint64_t halfwayDistance(double y) {
    const uint64_t dropped = std::bit_cast<uint64_t>(y) & decode_detail::kFloatDropped;
    const uint64_t halfway = decode_detail::kFloatHalfway;
    return dropped > halfway ? dropped - halfway : halfway - dropped;
}

// powerByTable's error against long double powl, in units of the last place
// of the exact value's double.
double tableErrorUlps(const DecodeTables& tables, double u) {
    const long double exact = std::pow(static_cast<long double>(u), static_cast<long double>(2.4));
    int exponent = 0;
    std::frexp(static_cast<double>(exact), &exponent);
    const long double ulp = std::ldexp(1.0L, exponent - 53);
    const long double table = decode_detail::powerByTable(tables, u);
    return static_cast<double>(std::fabs(table - exact) / ulp);
}

// Inputs whose table double (of the scalar form, or of the eight-lane form)
// lies on the wrong side of a halfway point: the form by table must not trust it.
TEST_F(SrgbDecode, NearHalfwayInputsGiveThePlainDecode) {
    for (const float v : test::nearHalfwayInputs()) {
        const float plain = srgbToLinear(v);
        ASSERT_EQ(std::bit_cast<uint32_t>(plain), std::bit_cast<uint32_t>(accurateDecode(v))) << v;
        EXPECT_EQ(std::bit_cast<uint32_t>(srgbToLinearByTable(tables, v)), std::bit_cast<uint32_t>(plain)) << v;
    }
    // Trusting the table double of each of these would give another float.
    for (const uint32_t bits : test::kTableMisroundedInputs) {
        const float v = std::bit_cast<float>(bits);
        EXPECT_NE(static_cast<float>(decode_detail::powerByTable(tables, powerBase(v))), srgbToLinear(v))
            << std::hex << bits;
        float out = 0.0f;
        EXPECT_FALSE(srgbToLinearIfCertain(tables, v, out)) << std::hex << bits;
    }
}

// The guard's margin against the table form's error. The error is measured
// against long double over the whole domain of u (0.055 to 2^40): two points
// in each of the 256 table intervals of every binade, and the two worst
// points a sweep of every float and of 1.2e8 random doubles found (about
// 1397 and 1391 units). A sweep of every float measured 1397.3 units at most
// (about 2^-41.5 relative); kTrustMargin, 2^20 units, is some 750 times that.
// The margin must stay at least 64 times the measured error, so that tables
// built by a less exact libm stay covered; and every misrounding table double
// lies within the margin, the farthest 984 units out, so any margin of 984 or
// less trusts it.
TEST_F(SrgbDecode, TheTrustMarginCoversTheTableErrorWithRoom) {
    double worst = 0.0;
    for (int exponent = -5; exponent <= 39; ++exponent) {
        for (int i = 0; i < 256; ++i) {
            for (const double place : {0.25, 0.75}) {
                const double u = std::ldexp(1.0 + (i + place) / 256.0, exponent);
                if (u < 0.055) continue;
                worst = std::max(worst, tableErrorUlps(tables, u));
            }
        }
    }
    worst = std::max(worst, tableErrorUlps(tables, powerBase(std::bit_cast<float>(0x5029DA22u))));
    worst = std::max(worst, tableErrorUlps(tables, 0x1.41feaaf8eb227p+33));
    std::printf("largest table error %.1f units of the last place; margin %llu\n", worst,
                static_cast<unsigned long long>(decode_detail::kTrustMargin));

    uint64_t farthest = 0;
    for (const uint32_t bits : test::kTableMisroundedInputs) {
        const double y = decode_detail::powerByTable(tables, powerBase(std::bit_cast<float>(bits)));
        farthest = std::max(farthest, halfwayDistance(y));
    }
    // A double that misrounds lies closer to the halfway point than its error.
    EXPECT_LT(static_cast<double>(farthest), worst);
    EXPECT_LT(farthest, decode_detail::kTrustMargin);
    EXPECT_GE(static_cast<double>(decode_detail::kTrustMargin), 64.0 * worst);
}

// powerByMantissa's error against long double powl, as tableErrorUlps.
double mantissaErrorUlps(const DecodeTables& tables, double u) {
    const long double exact = std::pow(static_cast<long double>(u), static_cast<long double>(2.4));
    int exponent = 0;
    std::frexp(static_cast<double>(exact), &exponent);
    const long double ulp = std::ldexp(1.0L, exponent - 53);
    return static_cast<double>(std::fabs(decode_detail::powerByMantissa(tables, u) - exact) / ulp);
}

// The form by mantissa power (the NEON decode's) against the same guard. Its
// error is the series' first left-out term, 0.00466 r^6 with |r| at most
// 2.5 / 256 / (1 + 2.5 / 256), about 2^-47.9 relative or 17 to 34 units of
// the last place, and roundings worth about 3 more; it is largest at the ends of each of
// the 64 intervals of a binade, where |r| is, so both ends of every interval
// of every binade are measured, and two inner points of each 1/256 step.
TEST_F(SrgbDecode, TheTrustMarginCoversTheMantissaFormErrorWithRoom) {
    double worst = 0.0;
    for (int exponent = -4; exponent <= 39; ++exponent) {
        for (int i = 0; i < 256; ++i) {
            const double start = 1.0 + i / 256.0;
            const double end = std::nextafter(1.0 + (i + 1) / 256.0, 0.0);
            for (const double m : {start, end, start + 0.25 / 256.0, start + 0.75 / 256.0}) {
                const double u = std::ldexp(m, exponent);
                if (u < 0.055 || !(u < decode_detail::kLargeBase)) continue;
                worst = std::max(worst, mantissaErrorUlps(tables, u));
            }
        }
    }
    std::printf("largest mantissa-form error %.1f units of the last place\n", worst);
    EXPECT_GT(worst, 4.0);  // the series' term is really there
    EXPECT_LT(worst, 40.0);
    EXPECT_GE(static_cast<double>(decode_detail::kTrustMargin), 64.0 * worst);
}

}  // namespace
}  // namespace lumivex
