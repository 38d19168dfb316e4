/*
 * Checks how a table of grid-point gains becomes the colour LUT. A build turns each gain into the
 * factor fma(gain, scale, scale), multiplies the grid colour by it and encodes the product as
 * 10-bit codes in targetLut; outputLut then takes those codes at once or moves a fifth of the way
 * towards them per smoothing step. The tests set gains and scale first, build, and compare with
 * fixed codes or with the plain functions, which are the reference for the faster forms.
 * Comparisons are exact, so a difference of one code fails.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/process_state.h"
#include "lut/colour_encoding.h"
#include "lut/gamut_matrices.h"
#include "lut/lut_build.h"
#include "lut/smoothing.h"
#include "common/lut_grid.h"
#include "support/context_fixture.h"
#include "support/kernel_forms.h"

namespace lumivex {
namespace {

class LutBuild : public test::ContextFixture<> {
protected:
    // Fills gridGain from boostGain. It has to run after boostGain is set and before build, which
    // reads gridGain and not boostGain.
    void flatGain() { applyFlatGain(gProcessState.gridLinearLuma, ctx->boostGain, ctx->gridGain); }
    // Builds with the engine's chosen forms and no gamut matrix, so a test can work out a code as
    // grid value x factor x 1023, truncated. Set gridGain and baseScale first.
    void build(bool immediate, int smoothingSteps = 1) {
        buildLuts(engineForms().lut, ctx->gridGain, ctx->baseScale, nullptr, immediate, smoothingSteps, ctx->targetLut,
                  ctx->outputLut);
    }
};

TEST_F(LutBuild, ApplyFlatGainScalesTheLinearLuma) {
    ctx->boostGain = 0.0f;
    flatGain();
    for (float g : ctx->gridGain) ASSERT_EQ(g, 0.0f);

    ctx->boostGain = 0.6f;
    flatGain();
    // The last entry is white, whose linear luma is exactly 1, so its gain is boostGain itself.
    EXPECT_EQ(ctx->gridGain[kLutEntries - 1], 0.6f);
    EXPECT_EQ(ctx->gridGain[2456], gProcessState.gridLinearLuma[2456] * 0.6f);
}

// Every form gives each point its single rounded product, the last point
// (past the whole vectors) included; a NaN gain gives NaN, a tiny one
// products below the normal range.
TEST_F(LutBuild, EveryFlatGainFormGivesEachPointItsProduct) {
    const float* luma = gProcessState.gridLinearLuma;
    test::forEachFormThatRuns(flatGainForms(), [&](const KernelForm<FlatGainFn>& form) {
        for (float boost : {0.0f, 0.6f, -1.0f, 1.0e-30f, 3.0e38f, std::numeric_limits<float>::quiet_NaN()}) {
            // Refilled before each run, so a point the form skips keeps -7 and fails instead of
            // showing the previous result.
            for (float& g : ctx->gridGain) g = -7.0f;
            form.run(luma, boost, ctx->gridGain);
            for (int i = 0; i < kLutEntries; ++i) {
                const float expected = luma[i] * boost;
                // Compares bit patterns because NaN never equals NaN as a float, and because 0 and
                // -0 would pass as equal.
                ASSERT_EQ(std::bit_cast<uint32_t>(ctx->gridGain[i]), std::bit_cast<uint32_t>(expected))
                    << form.name << ": point " << i << ", gain " << boost;
            }
        }
    });
}

TEST_F(LutBuild, NeutralGainsRebuildTheInitialTable) {
    auto initial = test::makeContext();
    std::memcpy(initial.get(), ctx.get(), sizeof(ItmContext));
    // Gain 0 with scale 1 gives the factor fma(0, 1, 1) = 1, so each entry encodes its own grid
    // colour.
    for (float& g : ctx->gridGain) g = 0.0f;
    ctx->baseScale = 1.0f;
    build(true);
    EXPECT_EQ(std::memcmp(ctx->targetLut, initial->targetLut, sizeof ctx->targetLut), 0);
    EXPECT_EQ(std::memcmp(ctx->outputLut, initial->outputLut, sizeof ctx->outputLut), 0);
}

TEST_F(LutBuild, ImmediateBuildShowsTheNewTableAtOnce) {
    ctx->boostGain = 0.5f;
    ctx->baseScale = 0.7f;
    flatGain();
    build(true);
    EXPECT_EQ(std::memcmp(ctx->outputLut, ctx->targetLut, sizeof ctx->outputLut), 0);
    // A blend step from a table that already equals its target must change nothing: (4t + t) / 5 =
    // t.
    engineForms().lut.blend(ctx->targetLut, ctx->outputLut, kLutEntries, 1);
    EXPECT_EQ(std::memcmp(ctx->outputLut, ctx->targetLut, sizeof ctx->outputLut), 0);
    // Grid point (0.5, 0.5, 0.5): 0.5 x fma(gain, 0.7, 0.7), quantised.
    const float factor = std::fma(gProcessState.gridLinearLuma[2456] * 0.5f, 0.7f, 0.7f);
    EXPECT_EQ(ctx->targetLut[2456].g, quantiseCode(0.5f * factor));
}

TEST_F(LutBuild, GradualBuildTakesItsSmoothingSteps) {
    auto before = test::makeContext();
    std::memcpy(before.get(), ctx.get(), sizeof(ItmContext));
    ctx->baseScale = 0.5f;
    for (float& g : ctx->gridGain) g = 0.0f;
    build(false, 1);
    for (int i = 0; i < kLutEntries; ++i) {
        ASSERT_EQ(ctx->outputLut[i].r, smoothCode(before->outputLut[i].r, ctx->targetLut[i].r)) << i;
        ASSERT_EQ(ctx->outputLut[i].b, smoothCode(before->outputLut[i].b, ctx->targetLut[i].b)) << i;
    }
    // White is 1.0 x 0.5, and 511.5 truncates to 511.
    EXPECT_EQ(ctx->targetLut[kLutEntries - 1].r, 511u);
    EXPECT_EQ(ctx->outputLut[kLutEntries - 1].r, (4u * 1023u + 511u) / 5u);  // 920

    // Two steps from the initial table: 1023 -> 920 -> (4 x 920 + 511) / 5.
    std::memcpy(ctx->outputLut, before->outputLut, sizeof ctx->outputLut);
    // outputLut was put back just above; otherwise these would be the second and third steps from
    // the initial table.
    build(false, 2);
    for (int i = 0; i < kLutEntries; ++i) {
        const LutEntry& t = ctx->targetLut[i];
        const LutEntry& o = before->outputLut[i];
        // Each step truncates to a whole code, so the second has to start from the first's result:
        // 1023 gives 920, then 4191 / 5 gives 838.
        ASSERT_EQ(ctx->outputLut[i].g, smoothCode(smoothCode(o.g, t.g), t.g)) << i;
    }
    EXPECT_EQ(ctx->outputLut[kLutEntries - 1].r, 838u);
}

TEST_F(LutBuild, TheFactorIsOneFusedMultiplyAdd) {
    // Headroom 8 (baseScale 0x3EC6F6C9) and gains like those of a curve-path
    // build. At these points fma(gain, scale, scale) and gain x scale + scale
    // round to neighbouring floats, and the code moves by one.
    ctx->baseScale = std::bit_cast<float>(0x3EC6F6C9u);
    for (float& g : ctx->gridGain) g = 0.0f;
    const float gainA = std::bit_cast<float>(0x3FACBADDu);  // 1.34945261
    const float gainB = std::bit_cast<float>(0x3F60831Fu);  // 0.877000749
    // An entry's index is r + 17g + 289b in sixteenths, so (16, 8, 0) is 16 + 136 = 152. With
    // gainA the factor is about 0.913001, and half of it times 1023 falls so close to 467 that the
    // last bit of the factor decides between 466 and 467.
    ctx->gridGain[8] = gainA;     // (8, 0, 0) / 16
    ctx->gridGain[152] = gainA;   // (16, 8, 0) / 16
    ctx->gridGain[4912] = gainA;  // white
    ctx->gridGain[11] = gainB;    // (11, 0, 0) / 16
    build(true);
    struct Expected {
        int entry;
        uint32_t r, g, b;  // unfused: 466, 933 and 512 in place of 467, 934 and 513
    };
    // Entry 16 is the control: with gain 0 the fused and unfused factors are the same.
    for (const Expected& e : {Expected{8, 467, 0, 0}, Expected{152, 934, 467, 0},
                              Expected{4912, 934, 934, 934}, Expected{11, 513, 0, 0},
                              Expected{16, 397, 0, 0}}) {  // gain 0: 0.388601571 x 1023
        EXPECT_EQ(ctx->targetLut[e.entry].r, e.r) << e.entry;
        EXPECT_EQ(ctx->targetLut[e.entry].g, e.g) << e.entry;
        EXPECT_EQ(ctx->targetLut[e.entry].b, e.b) << e.entry;
    }
}

// The same under each gamut matrix, for the plain encode and every form:
// headroom 8 (baseScale 0x3EC6F6C9), and gains at which the fused and the
// unfused factor are neighbouring floats and one code of the point differs.
// The expected codes are the plain formulas' (encodeLutEntry) for the fused
// factor; the points lie in the build's whole blocks (entries below 4912).
TEST_F(LutBuild, TheFactorIsOneFusedMultiplyAddUnderEveryMatrix) {
    const float scale = std::bit_cast<float>(0x3EC6F6C9u);
    const struct {
        const GamutMatrix* matrix;
        int entry;
        uint32_t gainBits;
    } cases[] = {
        {&kBt709ToP3, 2362, 0x3F4D18FAu},      // (16, 2, 8) / 16: green 167, unfused 166
        {&kBt709ToP3, 1358, 0x3FB984ACu},      // (15, 11, 4) / 16: red 876, unfused 875
        {&kSmpteCToP3, 3012, 0x3FA0657Du},     // (3, 7, 10) / 16: green 388, unfused 387
        {&kSmpteCToBt709, 3278, 0x3FC3F9D0u},  // (14, 5, 11) / 16: red 860, unfused 861
        {&kSmpteCToBt709, 59, 0x3FB53057u},    // (8, 3, 0) / 16: red 468, unfused 467
    };
    for (float& g : ctx->gridGain) g = 0.0f;
    // All the gains go in together, which works because the entries differ; each is checked under
    // its own matrix alone.
    for (const auto& c : cases) ctx->gridGain[c.entry] = std::bit_cast<float>(c.gainBits);
    const LutTables* tables = lutTables();
    ASSERT_NE(tables, nullptr);
    for (const GamutMatrix* matrix : {&kBt709ToP3, &kSmpteCToP3, &kSmpteCToBt709}) {
        LutEntry plain[kLutEntries];
        // The plain encode is called without tables or a block decode, so it stays independent of
        // what the other forms rely on.
        encodeTargetsPlain(ctx->gridGain, scale, matrix, nullptr, nullptr, plain);
        for (const auto& c : cases) {
            if (c.matrix != matrix) continue;
            const float gain = ctx->gridGain[c.entry];
            const float fused = std::fma(gain, scale, scale);
            const float unfused = gain * scale + scale;
            // A compiler may contract gain * scale + scale into a fused operation. The two factors
            // would then be equal and the case would prove nothing, so the test stops here.
            ASSERT_NE(fused, unfused) << c.entry;
            const GridPoint& p = kLutGrid[c.entry];
            LutEntry expected;
            LutEntry other;
            encodeLutEntry(p.r * fused, p.g * fused, p.b * fused, matrix, expected);
            encodeLutEntry(p.r * unfused, p.g * unfused, p.b * unfused, matrix, other);
            // Neighbouring factors often truncate to the same codes; this makes sure that the
            // chosen gain still tells them apart after encoding.
            ASSERT_NE(std::memcmp(&expected, &other, sizeof expected), 0) << c.entry;
            EXPECT_EQ(std::memcmp(&plain[c.entry], &expected, sizeof expected), 0) << "plain, entry " << c.entry;
            test::forEachFormThatRuns(encodeTargetsForms(), [&](const KernelForm<EncodeTargetsFn>& encode) {
                test::forEachFormThatRuns(decodeBlockForms(), [&](const KernelForm<DecodeBlockFn>& decode) {
                    LutEntry formed[kLutEntries];
                    encode.run(ctx->gridGain, scale, matrix, tables, decode.run, formed);
                    const LutEntry& got = formed[c.entry];
                    EXPECT_TRUE(got.r == expected.r && got.g == expected.g && got.b == expected.b)
                        << "entry " << c.entry << ": (" << got.r << ", " << got.g << ", " << got.b
                        << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b << ")";
                });
            });
        }
    }
}

TEST_F(LutBuild, TheEnginesFormsEqualThePlainOnesUnderEveryGamutPair) {
    // Gains from -1 to about 3 in a reproducible scatter, some exactly 0.
    uint32_t seed = 12345;
    for (float& g : ctx->gridGain) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed fit a float exactly; dividing by 2^24 gives 0 up to but not
        // including 1, and the rest maps that to -1 up to 3.
        g = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 4.0f - 1.0f;
        // The low four bits run through all 16 values in turn, so one gain in sixteen becomes 0
        // and its factor is exactly the scale.
        if ((seed & 15u) == 0) g = 0.0f;
    }
    // The members are matched by position, so this list must follow the order in which LutKernels
    // declares them.
    const LutKernels plainForms{encodeTargetsPlain, srgbToLinearBlockPlain, blendEntriesPlain, blendEntriesPlain,
                                nullptr};
    const struct {
        int32_t in, out;
    } pairs[] = {{1, 1}, {1, 12}, {5, 12}, {5, 1}};
    for (const auto& pair : pairs) {
        const GamutMatrix* matrix = gamutMatrixFor(pair.in, pair.out);
        for (float scale : {1.0f, 0.7297400f, 0.35111916f}) {
            // 0 stands for the immediate build, 1 and 2 for gradual builds with that many steps.
            for (const int steps : {0, 1, 2}) {
                const bool immediate = steps == 0;
                auto plain = test::makeContext();
                std::memcpy(plain.get(), ctx.get(), sizeof(ItmContext));
                auto fast = test::makeContext();
                std::memcpy(fast.get(), ctx.get(), sizeof(ItmContext));
                buildLuts(plainForms, ctx->gridGain, scale, matrix, immediate, steps, plain->targetLut,
                          plain->outputLut);
                buildLuts(engineForms().lut, ctx->gridGain, scale, matrix, immediate, steps, fast->targetLut,
                          fast->outputLut);
                // Both contexts began as copies of ctx and the whole of each is compared, so a
                // write outside the two tables shows up too.
                EXPECT_TRUE(test::sameBytes(*plain, *fast))
                    << pair.in << "/" << pair.out << " scale " << scale << ", " << steps << " steps";
            }
        }
    }
}

TEST_F(LutBuild, EveryFormThisProcessorRunsEqualsThePlainEncode) {
    // Gains from -1 to about 3 and special ones (0, -1, NaN, +inf), so that
    // codes meet the linear branch, the table, fallbacks and both ends.
    uint32_t seed = 777;
    for (float& g : ctx->gridGain) {
        seed = seed * 1664525u + 1013904223u;
        g = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 4.0f - 1.0f;
    }
    // A gain of -1 makes the factor 0 and -3 makes it negative. Infinity makes it infinite, which
    // turns a grid value of 0 into NaN.
    const float specials[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), 1.0e30f, -3.0f};
    for (int i = 0; i < 6; ++i) {
        // The stride 97 is odd, so each special value moves through every lane of a vector whose
        // width is a power of two; it also exceeds 6, so no special overwrites another.
        for (int j = i; j < kLutEntries; j += 97) ctx->gridGain[j] = specials[i];
    }
    const LutTables* tables = lutTables();
    ASSERT_NE(tables, nullptr);
    const GamutMatrix* matrices[] = {nullptr, &kBt709ToP3, &kSmpteCToBt709, &kSmpteCToP3};
    for (const GamutMatrix* matrix : matrices) {
        for (float scale : {1.0f, 0.7297400f, 0.35111916f}) {
            LutEntry plain[kLutEntries];
            encodeTargetsPlain(ctx->gridGain, scale, matrix, nullptr, nullptr, plain);
            // Every encode with every block decode: the engine may pair any two.
            test::forEachFormThatRuns(encodeTargetsForms(), [&](const KernelForm<EncodeTargetsFn>& encode) {
                test::forEachFormThatRuns(decodeBlockForms(), [&](const KernelForm<DecodeBlockFn>& decode) {
                    LutEntry formed[kLutEntries];
                    // An entry that is never written keeps 0xA5A5A5A5, far above 1023, and cannot
                    // match the plain table.
                    std::memset(formed, 0xA5, sizeof formed);
                    encode.run(ctx->gridGain, scale, matrix, tables, decode.run, formed);
                    // ASSERT returns from the inner lambda alone, so the remaining pairs of forms
                    // still run after a failure.
                    ASSERT_EQ(std::memcmp(plain, formed, sizeof plain), 0)
                        << (matrix ? "with a matrix" : "pass-through") << " scale " << scale;
                });
            });
        }
    }
}

TEST_F(LutBuild, AGainOfMinusOneGivesBlack) {
    // fma(-1, scale, scale) is exactly 0, so even white, the brightest grid point, must come out
    // as code 0.
    ctx->gridGain[4912] = -1.0f;
    build(true);
    EXPECT_EQ(ctx->targetLut[4912].r, 0u);
    EXPECT_EQ(ctx->targetLut[4912].g, 0u);
    EXPECT_EQ(ctx->targetLut[4912].b, 0u);
}

}  // namespace
}  // namespace lumivex
