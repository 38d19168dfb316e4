/*
 * Checks how one colour becomes three 10-bit LUT codes, from the choice of gamut matrix to the
 * final truncation. gamutMatrixFor turns a pair of gamut codes into a matrix or null, and
 * encodeLutEntry takes that pointer with the colour, null meaning that the colour passes through.
 * Known colours come first, then black, overrange and non-finite input, and last the quantiser,
 * the transfer curves and the matrix table on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lut/colour_encoding.h"
#include "lut/gamut_matrices.h"

namespace lumivex {
namespace {

// A gamut pair, the colour given to the encode in lower case, and the codes it must give in
// capitals.
struct EncodingCase {
    int32_t inGamut;
    int32_t outGamut;
    float r, g, b;
    uint32_t R, G, B;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EncodingCase; without it a failing case prints as raw bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.inGamut << "/" << c.outGamut << " (" << c.r << ", " << c.g << ", " << c.b << ")";
}

using EncodeLutEntry = ::testing::TestWithParam<EncodingCase>;

TEST_P(EncodeLutEntry, GivesTheCodesOfTheGamutPair) {
    const EncodingCase& c = GetParam();
    // 9999 lies above the largest code, 1023, so a channel that is never written cannot match.
    LutEntry out{9999, 9999, 9999};
    encodeLutEntry(c.r, c.g, c.b, gamutMatrixFor(c.inGamut, c.outGamut), out);
    EXPECT_EQ(out.r, c.R);
    EXPECT_EQ(out.g, c.G);
    EXPECT_EQ(out.b, c.B);
}

// Codes truncate, they do not round: 0.6 x 1023 = 613.8 gives 613, and 0.0625 x 1023 = 63.9 gives
// 63. Overrange input such as 1.2 stops at 1023.
INSTANTIATE_TEST_SUITE_P(
    KnownColours, EncodeLutEntry,
    ::testing::Values(
        // Pass-through: the pair 1/1 and every pair without a matrix.
        EncodingCase{1, 1, 0.5f, 0.5f, 0.5f, 511, 511, 511},
        EncodingCase{1, 1, 0.0625f, 0.0625f, 0.0625f, 63, 63, 63},
        EncodingCase{1, 1, 1.2f, 0.6f, 0.3f, 1023, 613, 306},
        EncodingCase{1, 1, 1.0f, 1.0f, 1.0f, 1023, 1023, 1023},
        EncodingCase{12, 1, 1.2f, 0.6f, 0.3f, 1023, 613, 306},
        EncodingCase{1, 5, 0.5f, 0.5f, 0.5f, 511, 511, 511},
        EncodingCase{12, 12, 0.0625f, 0.0625f, 0.0625f, 63, 63, 63},
        EncodingCase{0, 0, 1.0f, 1.0f, 1.0f, 1023, 1023, 1023},
        // BT.709 to P3.
        EncodingCase{1, 12, 1.0f, 0.0f, 0.0f, 938, 204, 141},
        EncodingCase{1, 12, 0.0f, 0.0f, 1.0f, 0, 0, 981},
        EncodingCase{1, 12, 0.25f, 0.5f, 0.75f, 320, 505, 746},
        EncodingCase{1, 12, 1.0f, 1.0f, 1.0f, 1023, 1023, 1023},
        EncodingCase{1, 12, 0.5f, 0.5f, 0.5f, 511, 511, 511},
        // SMPTE-C to P3.
        EncodingCase{5, 12, 0.0f, 0.0f, 1.0f, 110, 137, 984},
        EncodingCase{5, 12, 1.0f, 1.0f, 0.0f, 1017, 1015, 325},
        EncodingCase{5, 12, 1.0f, 1.0f, 1.0f, 1023, 1023, 1023},
        // SMPTE-C to BT.709: the third row sums to 0.999999, so white's blue is 1022;
        // negative blue products clamp to 0.
        EncodingCase{5, 1, 1.0f, 1.0f, 1.0f, 1023, 1023, 1022},
        EncodingCase{5, 1, 1.0f, 0.0f, 0.0f, 995, 145, 0},
        EncodingCase{5, 1, 1.0f, 1.0f, 0.0f, 1018, 1015, 0},
        EncodingCase{5, 1, 0.0f, 0.0f, 1.0f, 103, 138, 1023}));

struct GamutPair {
    int32_t in, out;
};
// Three pairs with a matrix (1/12, 5/12, 5/1) and four that pass colours through, so the edge
// cases meet both paths.
constexpr GamutPair kEveryPair[] = {{1, 1}, {1, 12}, {5, 12}, {5, 1}, {12, 1}, {1, 5}, {12, 12}};

TEST(EncodeLutEntryEdges, BlackIsBlackUnderEveryPair) {
    for (const GamutPair& pair : kEveryPair) {
        LutEntry out{1, 1, 1};
        encodeLutEntry(0.0f, 0.0f, 0.0f, gamutMatrixFor(pair.in, pair.out), out);
        EXPECT_EQ(out.r, 0u) << pair.in << "/" << pair.out;
        EXPECT_EQ(out.g, 0u) << pair.in << "/" << pair.out;
        EXPECT_EQ(out.b, 0u) << pair.in << "/" << pair.out;
    }
}

TEST(EncodeLutEntryEdges, SaturatesAndMapsNaNToZeroUnderEveryPair) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const GamutPair& pair : kEveryPair) {
        const GamutMatrix* matrix = gamutMatrixFor(pair.in, pair.out);
        LutEntry lifted{};
        // Matrix rows sum to about 1, so grey 3.0 stays near 3 in each channel and must clamp,
        // even where a row falls slightly short of 1.
        encodeLutEntry(3.0f, 3.0f, 3.0f, matrix, lifted);
        EXPECT_EQ(lifted.r, 1023u) << pair.in << "/" << pair.out;
        EXPECT_EQ(lifted.g, 1023u);
        EXPECT_EQ(lifted.b, 1023u);

        LutEntry odd{7, 7, 7};
        encodeLutEntry(nan, -0.5f, -inf, matrix, odd);
        EXPECT_EQ(odd.r, 0u) << pair.in << "/" << pair.out;
        EXPECT_EQ(odd.g, 0u);
        EXPECT_EQ(odd.b, 0u);
    }
}

TEST(QuantiseCode, TruncatesTowardZeroAndClamps) {
    EXPECT_EQ(quantiseCode(0.5f), 511u);  // 511.5 truncates
    EXPECT_EQ(quantiseCode(1.0f), 1023u);
    // Converting a NaN or a float beyond the integer's range is undefined in C++, so the clamp has
    // to come before the conversion.
    EXPECT_EQ(quantiseCode(1.0e30f), 1023u);
    EXPECT_EQ(quantiseCode(std::numeric_limits<float>::infinity()), 1023u);
    EXPECT_EQ(quantiseCode(-1.0e30f), 0u);
    EXPECT_EQ(quantiseCode(std::nanf("")), 0u);
    EXPECT_EQ(quantiseCode(0.000977f), 0u);  // 0.9995 truncates to 0
    EXPECT_EQ(quantiseCode(0.001f), 1u);
}

TEST(TransferFunctions, FollowTheSrgbCurveOnBothBranches) {
    // 0.04045 is where the two branches meet, and it belongs to the linear one. The factor is
    // 1/12.92, applied in double and rounded to float once.
    EXPECT_EQ(srgbToLinear(0.04045f), static_cast<float>(static_cast<double>(0.04045f) * 0.07739938080495357));
    EXPECT_NEAR(srgbToLinear(0.5f), 0.2140411f, 1e-7);
    EXPECT_EQ(srgbToLinear(1.0f), 1.0f);
    EXPECT_EQ(linearToSrgb(1.0f), 1.0f);
    // Negative input must take the linear branch, since a fractional power of a negative number is
    // NaN.
    EXPECT_EQ(linearToSrgb(-0.25f), static_cast<float>(-0.25 * 12.92));
    EXPECT_NEAR(linearToSrgb(srgbToLinear(0.7f)), 0.7f, 1e-6);
}

TEST(GamutMatrices, RowsSumToOneAndPairsSelectTheirMatrix) {
    // Every row of the table: white stays white, and its pair selects it.
    for (const GamutConversion& conversion : kGamutConversions) {
        const GamutMatrix* m = conversion.matrix;
        for (int row = 0; row < 3; ++row) {
            // The tolerance admits the row that sums to 0.999999.
            EXPECT_NEAR(m->m[row][0] + m->m[row][1] + m->m[row][2], 1.0f, 2e-6f);
        }
        // This compares addresses, so a pair listed twice with different matrices would fail here.
        EXPECT_EQ(gamutMatrixFor(codeValue(conversion.from), codeValue(conversion.to)), m);
    }
    EXPECT_EQ(gamutMatrixFor(1, 12), &kBt709ToP3);
    EXPECT_EQ(gamutMatrixFor(5, 12), &kSmpteCToP3);
    EXPECT_EQ(gamutMatrixFor(5, 1), &kSmpteCToBt709);
    EXPECT_EQ(gamutMatrixFor(12, 1), nullptr);
    EXPECT_EQ(gamutMatrixFor(1, 1), nullptr);
}

}  // namespace
}  // namespace lumivex
