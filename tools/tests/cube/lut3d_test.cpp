// Tables of any size and domain: tetrahedral and trilinear interpolation,
// resampling, and comparison.
#include "cube/lut3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "commands/lut_commands.h"
#include "cube/cube_file.h"
#include "cube/tetrahedral.h"
#include "support/tool_error.h"

namespace lumivex::tool::test {
namespace {

// A table whose entries come from f at the grid inputs.
template <class F>
Lut3d tableOf(int size, F f, std::array<double, 3> lo = {0, 0, 0}, std::array<double, 3> hi = {1, 1, 1}) {
    Lut3d lut;
    lut.size = size;
    lut.domainMin = lo;
    lut.domainMax = hi;
    lut.values.resize(static_cast<size_t>(size) * size * size);
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                const auto in = [&](int k, int c) { return lo[c] + (hi[c] - lo[c]) * k / (size - 1); };
                lut.values[lut.index(r, g, b)] = f(in(r, 0), in(g, 1), in(b, 2));
            }
    return lut;
}

std::array<double, 3> affine(double r, double g, double b) {
    return {0.1 + 0.5 * r + 0.2 * b, 0.3 * g + 0.6 * r, 0.05 + 0.9 * b - 0.02 * g};
}

// Every value becomes a grid position inside the table: infinities clamp
// to the ends, NaN (also from an infinite domain's inf / inf) is taken as
// the minimum, and so no index is ever made from a value that is not a
// number in range.
TEST(Lut3d, NonFiniteAndHugeInputsFallOnTheGrid) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value, min, max;
        int index;
        double fraction;
    } cases[] = {
        {0.5, 0, 1, 2, 0.0},  // 0.5 x 4 = 2
        {0.6, 0, 1, 2, 0.4},
        {1.0, 0, 1, 3, 1.0},
        {nan, 0, 1, 0, 0.0},
        {inf, 0, 1, 3, 1.0},
        {-inf, 0, 1, 0, 0.0},
        {1e308, -1e308, 1e308, 0, 0.0},  // (1e308 + 1e308) / (1e308 + 1e308) is inf / inf
        {1e300, 0, 1e-300, 3, 1.0},      // inf / a small width
        {-1e300, 0, 1e-300, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.min) + ".." + std::to_string(c.max));
        Lut3d lut = tableOf(5, affine);
        lut.domainMin = {c.min, c.min, c.min};
        lut.domainMax = {c.max, c.max, c.max};
        const Lut3d::GridPosition p = lut.position(c.value, 1);
        EXPECT_EQ(p.index, c.index);
        EXPECT_NEAR(p.fraction, c.fraction, 1e-12);

        Lut1d ramp;
        ramp.size = 5;
        ramp.domainMin = lut.domainMin;
        ramp.domainMax = lut.domainMax;
        for (int k = 0; k < 5; ++k) ramp.values.push_back({10.0 * k, 10.0 * k, 10.0 * k});
        EXPECT_NEAR(ramp.sample(c.value, 2), 10.0 * (c.index + c.fraction), 1e-9);
    }
    const struct {
        double value;
        uint16_t sample;
    } samples[] = {{nan, 0}, {inf, 65535}, {-inf, 0}, {1e300, 65535}, {-0.0, 0}};
    for (const auto& c : samples) EXPECT_EQ(sixteenBitSample(c.value, 1.0), c.sample) << c.value;
}

// Both interpolations reproduce an affine table anywhere, for any size and
// domain; inputs outside the domain are clamped to it.
// v x 65535 / scale rounded to the nearest, halves away from zero, after
// clamping v to 0..scale.
TEST(Lut3d, SixteenBitSamplesRoundHalfUp) {
    const struct {
        double value, scale;
        uint16_t sample;
    } cases[] = {
        {0.49999999999999994, 65535, 0},  // the largest double below a half
        {0.5, 65535, 1},
        {1.5, 65535, 2},
        {2.5, 65535, 3},
        {65534.5, 65535, 65535},
        {-3, 65535, 0},
        {70000, 65535, 65535},
        {1, 1023, 64},      // 64.06
        {511.5, 1023, 32768},  // 32767.5 exactly
        {1022, 1023, 65471},   // 65470.94
        {0.25, 1, 16384},      // 16383.75
    };
    for (const auto& c : cases) EXPECT_EQ(sixteenBitSample(c.value, c.scale), c.sample) << c.value << " of " << c.scale;
}

TEST(Lut3d, BothInterpolationsReproduceAnAffineTable) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int size : {2, 5, 17, 33}) {
        const Lut3d lut = tableOf(size, affine, {0.1, 0, 0}, {0.9, 2, 1});
        for (int k = 0; k < 200; ++k) {
            const double r = 0.1 + 0.8 * unit(random), g = 2 * unit(random), b = unit(random);
            for (Interpolation how : {Interpolation::Tetrahedral, Interpolation::Trilinear}) {
                const auto out = lut.sample(r, g, b, how);
                const auto expected = affine(r, g, b);
                for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(out[c], expected[c], 1e-12) << size;
            }
        }
        const auto below = lut.sample(-1, -1, -1, Interpolation::Tetrahedral);
        const auto expected = affine(0.1, 0, 0);
        for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(below[c], expected[c], 1e-12);
    }
}

// Tetrahedral weights four corners along the largest fraction first: on a
// table of r*g*b (zero except at white) it gives min(r, g, b) in a cell of
// size 2; trilinear gives r*g*b.
TEST(Lut3d, TetrahedralAndTrilinearWeighTheirCorners) {
    const Lut3d product = tableOf(2, [](double r, double g, double b) {
        const double v = r * g * b;
        return std::array<double, 3>{v, v, v};
    });
    const double points[][3] = {{0.5, 0.25, 0.75}, {0.9, 0.1, 0.4}, {0.3, 0.3, 0.3}, {0.2, 0.8, 0.6}};
    for (const auto& p : points) {
        EXPECT_NEAR(product.sample(p[0], p[1], p[2], Interpolation::Tetrahedral)[0], std::min({p[0], p[1], p[2]}), 1e-15);
        EXPECT_NEAR(product.sample(p[0], p[1], p[2], Interpolation::Trilinear)[0], p[0] * p[1] * p[2], 1e-15);
    }
}

// Sampling a 17-point table at 33 or 65 points splits each of its tetrahedra
// into smaller ones of the same orientation, so the larger table gives the
// same colours everywhere.
TEST(Lut3d, ResamplingTheEngineGridKeepsItsInterpolation) {
    std::mt19937 random(3);
    std::uniform_int_distribution<uint32_t> code(0, 1023);
    LutCodes codes{};
    for (LutEntry& e : codes) e = {code(random), code(random), code(random)};
    const Lut3d base = Lut3d::fromCodes(codes);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int size : {33, 65}) {
        const Lut3d larger = base.resampled(size, Interpolation::Tetrahedral);
        ASSERT_EQ(larger.size, size);
        for (int k = 0; k < 2000; ++k) {
            const double r = unit(random), g = unit(random), b = unit(random);
            const auto a = base.sample(r, g, b, Interpolation::Tetrahedral);
            const auto c = larger.sample(r, g, b, Interpolation::Tetrahedral);
            for (size_t ch = 0; ch < 3; ++ch) ASSERT_NEAR(a[ch], c[ch], 1e-9) << size;
        }
    }
    // The exported text holds the same table: nine decimals of code / 1023.
    const CubeTable text = parseCube(engineCubeText(codes, "t", 33), "t.cube");
    const Lut3d larger = base.resampled(33, Interpolation::Tetrahedral);
    for (size_t i = 0; i < text.values.size(); ++i)
        for (size_t ch = 0; ch < 3; ++ch) ASSERT_NEAR(text.values[i][ch] * 1023, larger.values[i][ch], 1e-6);
}

TEST(Lut3d, ComparesTablesEntryByEntryOrOnTheFinerGrid) {
    LutCodes codes{};
    for (size_t i = 0; i < kEntries; ++i) codes[i] = {static_cast<uint32_t>(i % 17 * 60), 500, 7};
    LutCodes moved = codes;
    moved[100].g += 3;
    moved[200].b += 40;
    const LutDifference d = compareLuts(Lut3d::fromCodes(codes), Lut3d::fromCodes(moved));
    EXPECT_FALSE(d.interpolated);
    EXPECT_EQ(d.points, kEntries);
    EXPECT_DOUBLE_EQ(d.largest[0], 0);
    EXPECT_NEAR(d.largest[1], 3, 1e-9);
    EXPECT_NEAR(d.largest[2], 40, 1e-9);
    EXPECT_NEAR(d.mean[1], 3.0 / kEntries, 1e-12);
    EXPECT_NEAR(d.mean[2], 40.0 / kEntries, 1e-12);

    // The same colours at 33 points: no difference, compared on the finer grid.
    const Lut3d base = Lut3d::fromCodes(codes);
    const LutDifference same = compareLuts(base, base.resampled(33, Interpolation::Tetrahedral));
    EXPECT_TRUE(same.interpolated);
    EXPECT_TRUE(same.onSecondGrid);
    EXPECT_EQ(same.points, 33u * 33 * 33);
    for (size_t c = 0; c < 3; ++c) EXPECT_LT(same.largest[c], 1e-9);
    const std::string report = differenceReport(d, "a.cube", "b.cube");
    EXPECT_NE(report.find("\nG         3.000000   0.000611\n"), std::string::npos) << report;
}

// Values of a .cube file outside 0..1 are kept as written (they used to be
// clamped, with a warning): the tables are interpolated as they are and
// only the result is clamped.
TEST(Lut3d, CubeValuesOutsideTheRangeAreKeptWithoutWarning) {
    std::vector<std::string> warnings;
    setWarningSink([&](const std::string& w) { warnings.push_back(w); });
    const CubeTable table = parseCube("LUT_3D_SIZE 2\n0 0 -0.01\n1.2 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n",
                                      "w.cube");
    setWarningSink(nullptr);
    EXPECT_EQ(table.values[0][2], -0.01);
    EXPECT_EQ(table.values[1][0], 1.2);
    EXPECT_TRUE(warnings.empty());
    // Half-way along red: (0 + 1.2) / 2 = 0.6 of the raw entries, and the
    // result below 0 clamps to code 0 only at the end.
    const CubeTransform chain = transformFromCube(table);
    EXPECT_NEAR(chain.apply(0.5, 0, 0, Interpolation::Tetrahedral, 16, 16)[0], 0.6, 1e-12);
    EXPECT_NEAR(chain.apply(0, 0, 0, Interpolation::Tetrahedral, 16, 16)[2], -0.01, 1e-12);
    const LutApplier applier(chain, Interpolation::Tetrahedral);
    const uint16_t in[6] = {0, 0, 0, 255, 0, 0};
    uint16_t out[6];
    applier.applyRow(in, 255, out, 2);
    EXPECT_EQ(out[2], 0);       // -0.01 clamped
    EXPECT_EQ(out[3], 65535);   // 1.2 clamped
}

// The chain of a .cube file, each step from its arithmetic.
TEST(Lut3d, OneDimensionalTablesShapersAndVideoRange) {
    // 1D: 0 -> 0.2, 1/2 -> 0.3, 1 -> 1.4 (red); linear between the entries.
    const CubeTransform one = transformFromCube(
        parseCube("LUT_1D_SIZE 3\n0.2 0 1\n0.3 0.5 0.5\n1.4 1 0\n", "one.cube"));
    const struct {
        double in;
        std::array<double, 3> out;
    } ones[] = {{0, {0.2, 0, 1}}, {0.25, {0.25, 0.25, 0.75}}, {0.75, {0.85, 0.75, 0.25}}, {1, {1.4, 1, 0}}, {2, {1.4, 1, 0}}};
    for (const auto& c : ones) {
        const auto v = one.apply(c.in, c.in, c.in, Interpolation::Tetrahedral, 16, 16);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(v[k], c.out[k], 1e-12) << c.in << " channel " << k;
    }
    // Shaper (squares, over 0..2) then a 3D table that is 2 x the identity:
    // v -> 2 (v / 2)^2.
    const CubeTransform shaped = transformFromCube(parseCube(
        "LUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE 0 2\nLUT_3D_SIZE 2\n0 0 0\n0.25 0.25 0.25\n1 1 1\n"
        "0 0 0\n2 0 0\n0 2 0\n2 2 0\n0 0 2\n2 0 2\n0 2 2\n2 2 2\n",
        "shaped.cube"));
    // 1 on the shaper's middle entry: 0.25, then doubled.
    EXPECT_NEAR(shaped.apply(1, 1, 1, Interpolation::Tetrahedral, 16, 16)[0], 0.5, 1e-12);
    // 0.5 halfway between entries 0 and 0.25: 0.125, doubled.
    EXPECT_NEAR(shaped.apply(0.5, 0, 0, Interpolation::Tetrahedral, 16, 16)[0], 0.25, 1e-12);
    // Video range: 64..940 of 1023 stretched to 0..1 before an identity
    // table, and squeezed back to 4096..60160 of 65535 after it.
    const std::string identity = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const CubeTransform in = transformFromCube(parseCube("LUT_IN_VIDEO_RANGE\n" + identity, "in.cube"));
    EXPECT_NEAR(in.apply(64 / 1023.0, 0, 0, Interpolation::Tetrahedral, 10, 16)[0], 0, 1e-12);
    EXPECT_NEAR(in.apply(502 / 1023.0, 0, 0, Interpolation::Tetrahedral, 10, 16)[0], 0.5, 1e-12);
    EXPECT_NEAR(in.apply(940 / 1023.0, 0, 0, Interpolation::Tetrahedral, 10, 16)[0], 1, 1e-12);
    EXPECT_NEAR(in.apply(16 / 255.0, 0, 0, Interpolation::Tetrahedral, 8, 16)[0], 0, 1e-12);
    const CubeTransform out = transformFromCube(parseCube("lut_out_video_range\n" + identity, "out.cube"));
    EXPECT_NEAR(out.apply(0, 0, 1, Interpolation::Tetrahedral, 16, 16)[0], 4096 / 65535.0, 1e-12);
    EXPECT_NEAR(out.apply(0, 0, 1, Interpolation::Tetrahedral, 16, 16)[2], 60160 / 65535.0, 1e-12);
    EXPECT_NEAR(out.apply(0, 0, 1, Interpolation::Tetrahedral, 16, 10)[2], 940 / 1023.0, 1e-12);
}

// Sizes from 2 to 256 are read; LUT_3D_INPUT_RANGE gives the domain.
TEST(Lut3d, CubeSizesAndInputRange) {
    for (int size : {2, 3, 33, 65}) {
        std::string text = "LUT_3D_INPUT_RANGE 0 4\nLUT_3D_SIZE " + std::to_string(size) + "\n";
        for (int k = 0; k < size * size * size; ++k) text += "0.5 0.25 1e-1\n";
        const CubeTable table = parseCube(text, "s.cube");
        EXPECT_EQ(table.size, size);
        EXPECT_EQ(table.domainMax, (std::array<double, 3>{4, 4, 4}));
        EXPECT_EQ(table.values.back()[2], 0.1);
    }
    EXPECT_THROW(parseCube("LUT_3D_SIZE 257\n", "s.cube"), ToolError);
}

}  // namespace
}  // namespace lumivex::tool::test
