#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "curve/gamma_ramp.h"
#include "curve/curve_params.h"
#include "curve/grid_gains.h"
#include "engine/process_state.h"
#include "stats/gain_update.h"
#include "support/context_fixture.h"
#include "support/kernel_forms.h"

namespace lumivex {
namespace {

// The curve of a flat histogram with a strong boost.
constexpr CurveParams kFlatCurve{128.0f, 216.0f, 0.65f, 1.3f, 0.2f, 0.42431372f};

TEST(GammaRamp, RoundedToFourDecimals) {
    const float begin[] = {0, 0, 0, 0.0001f, 0.0001f, 0.0002f, 0.0003f, 0.0004f};
    const float end[] = {0.9743f, 0.9828f, 0.9914f, 1.0f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(kGammaRamp[i], begin[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kGammaRamp[252 + i], end[i]) << 252 + i;
    for (int i = 0; i < 256; ++i) {
        ASSERT_NEAR(kGammaRamp[i], std::pow(i / 255.0, 2.2), 0.00005 + 1e-7) << i;
    }
}

TEST(GainSteps, SumToTheLevelCurveTimesLinearLight) {
    float steps[256];
    buildGainSteps(kFlatCurve, steps);
    EXPECT_EQ(steps[0], 0.0f);
    float sum = 0.0f;
    for (int i = 0; i < 256; ++i) {
        sum += steps[i];
        if (i == 100) {
            EXPECT_NEAR(sum, 0.2f * kGammaRamp[100], 1e-6f);  // shadow part
        }
        if (i == 216) {
            EXPECT_NEAR(sum, kFlatCurve.endLevel * kGammaRamp[216], 1e-6f);  // end of rise
        }
    }
    // Straight part reaches baseLevel + slope x (510 - high - low) / 255 at white.
    EXPECT_NEAR(sum, 0.2f + 0.65f * (510.0f - 216.0f - 128.0f) / 255.0f, 1e-5f);
    // The rise is smooth: it starts with the shadow level and stays monotone.
    for (int i = 129; i < 256; ++i) EXPECT_GT(steps[i], 0.0f) << i;
}

TEST(GainSteps, NoRiseWhenBothBinsAreWhite) {
    const CurveParams white{255.0f, 255.0f, 0.65f, 1.3f, 0.2f, 0.2f};
    float steps[256];
    buildGainSteps(white, steps);
    float sum = 0.0f;
    for (float s : steps) sum += s;
    EXPECT_NEAR(sum, 0.2f, 1e-6f);  // binCurve[255] = endLevel
    EXPECT_NEAR(steps[255], 0.2f - 0.2f * kGammaRamp[254], 1e-6f);
}

#if defined(__aarch64__)
// The NEON gain steps region by region against the plain loop: bins on and
// between whole numbers, each region's length from 0 to past every multiple
// of four, a rise over all bins, parts that overlap or vanish, and the odd
// values (NaN, negatives, beyond 256, infinities).
TEST(GainSteps, TheNeonStepsEqualThePlainOnes) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<CurveParams> cases = {kFlatCurve,
                                      {255.0f, 255.0f, 0.65f, 1.3f, 0.2f, 0.2f},
                                      {0.0f, 255.0f, 0.5f, 1.0f, 0.2f, 0.6f},
                                      {0.0f, 0.0f, 0.5f, 1.0f, 0.2f, 0.6f},
                                      {130.5f, 200.5f, 0.4f, 0.8f, 0.2f, 0.3f},
                                      {200.0f, 100.0f, 0.4f, 0.8f, 0.2f, 0.3f},
                                      {nan, 200.0f, 0.4f, 0.8f, 0.2f, 0.3f},
                                      {100.0f, nan, 0.4f, 0.8f, 0.2f, 0.3f},
                                      {-3.0f, 300.0f, 0.4f, 0.8f, 0.2f, 0.3f},
                                      {256.0f, 256.0f, 0.4f, 0.8f, 0.2f, 0.3f},
                                      {255.5f, 1e9f, 0.4f, 0.8f, 0.2f, 0.3f},
                                      {-inf, inf, 0.4f, 0.8f, 0.2f, 0.3f}};
    for (int low = 0; low <= 24; ++low) {
        for (int length = 0; length <= 9; ++length) {
            for (const float part : {0.0f, 0.25f, 0.75f}) {
                const float l = static_cast<float>(120 + low) + part;
                cases.push_back({l, l + static_cast<float>(length) + part, 0.6f, 1.1f, 0.2f, 0.45f});
            }
        }
    }
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> bin(-10.0f, 270.0f);
    std::uniform_real_distribution<float> level(-1.0f, 2.0f);
    for (int k = 0; k < 300; ++k) cases.push_back({bin(rng), bin(rng), level(rng), level(rng), level(rng), level(rng)});
    for (const CurveParams& p : cases) {
        float plain[256];
        float neon[256];
        std::memset(neon, 0x7F, sizeof neon);
        buildGainSteps(p, plain);
        buildGainStepsNeon(p, neon);
        ASSERT_EQ(std::memcmp(plain, neon, sizeof plain), 0)
            << "lowBin " << p.lowBin << ", highBin " << p.highBin << ", endSlope " << p.endSlope;
    }
}
#endif

TEST(GridLumaBin, TruncatesTheLumaTimes255WithinTheBins) {
    struct Case {
        float luma;
        int bin;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{0.003921f, 0}, Case{0.0039216f, 1}, Case{0.3919999897480011f, 99},
                          Case{0.5f, 127}, Case{0.99999994f, 254}, Case{1.0f, 255}, Case{7.0f, 255},
                          Case{-0.5f, 0}, Case{std::nanf(""), 0}}) {
        EXPECT_EQ(gridLumaBin(c.luma), c.bin) << c.luma;
    }
}

TEST(ExpandBandShares, InterpolatesBetweenBandCentresAndSmooths) {
    float flat[32];
    for (float& s : flat) s = 1.0f;
    float smoothed[256];
    expandBandSharesPlain(flat, smoothed);
    for (int n = 0; n < 100; ++n) ASSERT_EQ(smoothed[n], 0.0f) << n;
    for (int n = 100; n < 256; ++n) ASSERT_EQ(smoothed[n], 1.0f) << n;

    // A linear ramp of shares survives interpolation and the moving mean.
    float ramp[32];
    for (int k = 0; k < 32; ++k) ramp[k] = 0.125f * static_cast<float>(k);
    expandBandSharesPlain(ramp, smoothed);
    for (int k = 13; k < 31; ++k) EXPECT_NEAR(smoothed[8 * k + 4], ramp[k], 1e-5f) << k;
    EXPECT_EQ(smoothed[255], ramp[31]);
}

// The grid lumas come from initialisation, as in the engine.
class GridGains : public test::ContextFixture<> {
protected:
    void build() {
        float smoothed[256];
        expandBandSharesPlain(ctx->bandShare, smoothed);
        buildGridGainsPlain(kFlatCurve, smoothed, gridTables(), ctx->gridGain);
    }

    float whiteGainWithShares(float share) {
        for (float& s : ctx->bandShare) s = share;
        build();
        return ctx->gridGain[kLutEntries - 1];
    }
};

// The vector samplers of this architecture, each held to the plain one.
struct VectorSampler {
    const char* name;
    void (*run)(const float adaptedGain[256], const GridLumaTables& grid, float gridGain[]);
    KernelLevel level;
};

std::vector<VectorSampler> vectorSamplers() {
#if defined(__x86_64__)
    return {{"avx2fma", sampleGridGainsAvx2Fma, KernelLevel::kAvx2Fma}};
#elif defined(__aarch64__)
    return {{"neon", sampleGridGainsNeon, KernelLevel::kNeon}};
#else
    return {};
#endif
}

TEST_F(GridGains, MapsEveryPointFromLuma0392AndWhite) {
    for (float& g : ctx->gridGain) g = -7.0f;
    for (float& s : ctx->bandShare) s = 1.0f;
    build();
    int mapped = 0;
    for (int i = 0; i < kLutEntries - 1; ++i) mapped += ctx->gridGain[i] != -7.0f;
    EXPECT_EQ(mapped, 3306);
    EXPECT_NE(ctx->gridGain[2360], -7.0f);  // luma exactly 0.392
    EXPECT_EQ(ctx->gridGain[0], -7.0f);
    EXPECT_NEAR(ctx->gridGain[kLutEntries - 1], 0.2f + 0.65f * 166.0f / 255.0f, 1e-5f);
    // Grid point (0.5, 0.5, 0.5) sits at bin 127.5 on the shadow part.
    EXPECT_NEAR(ctx->gridGain[2456], 0.2f * std::pow(0.5f, 2.2f), 2e-4f);
}

TEST_F(GridGains, SamplingIsOneFusedMultiplyAddAtTheGridPointsLuma) {
    // Grid point 152, (1, 0.5, 0): luma 0.5925, bin 151, fraction 0x3DB33000.
    // Between curve values 0x1.6db6dcp-1 and 0x1.30c30cp+1 the fused step gives
    // 0x3F5C3019; rounding the product first would give 0x3F5C3018.
    float adapted[256] = {};
    adapted[151] = 0x1.6db6dcp-1f;
    adapted[152] = 0x1.30c30cp+1f;
    for (float& g : ctx->gridGain) g = -7.0f;
    sampleGridGainsPlain(adapted, gridTables().luma, ctx->gridGain);
    EXPECT_EQ(std::bit_cast<uint32_t>(ctx->gridGain[152]), 0x3F5C3019u);
    for (const VectorSampler& sampler : vectorSamplers()) {
        if (!test::formRunsHere(sampler.level)) continue;
        SCOPED_TRACE(sampler.name);
        for (float& g : ctx->gridGain) g = -7.0f;
        sampler.run(adapted, gridTables(), ctx->gridGain);
        EXPECT_EQ(std::bit_cast<uint32_t>(ctx->gridGain[152]), 0x3F5C3019u);
    }
}

TEST_F(GridGains, EveryVectorSamplerEqualsThePlainOne) {
    // Curves of the real kind and a scatter of values, over the real grid lumas.
    float steps[256];
    buildGainSteps(kFlatCurve, steps);
    float curves[3][256];
    float acc = 0.0f;
    uint32_t seed = 99;
    for (int i = 0; i < 256; ++i) {
        acc += steps[i];
        curves[0][i] = acc;
        seed = seed * 1664525u + 1013904223u;
        curves[1][i] = static_cast<float>(seed >> 8) / 4194304.0f - 2.0f;
        curves[2][i] = std::bit_cast<float>(0x3F000000u | (seed & 0x007FFFFFu));
    }
    const std::vector<VectorSampler> samplers = vectorSamplers();
    if (samplers.empty()) GTEST_SKIP() << "no vector sampler on this architecture";
    for (const VectorSampler& sampler : samplers) {
        if (!test::formRunsHere(sampler.level)) {
            std::printf("[  SKIPPED ] sampler %s: this processor lacks level %s\n", sampler.name,
                        kernelLevelName(sampler.level));
            continue;
        }
        SCOPED_TRACE(sampler.name);
        for (const auto& curve : curves) {
            auto plain = test::makeContext(0x5A);
            auto fast = test::makeContext(0x5A);
            sampleGridGainsPlain(curve, gridTables().luma, plain->gridGain);
            sampler.run(curve, gridTables(), fast->gridGain);
            EXPECT_EQ(std::memcmp(plain->gridGain, fast->gridGain, sizeof plain->gridGain), 0);
        }
    }
}

TEST_F(GridGains, CrowdedSharesWeighTheStepsAboveTheLowBinDown) {
    float steps[256];
    buildGainSteps(kFlatCurve, steps);
    float below = 0.0f;
    float above = 0.0f;
    for (int i = 0; i < 256; ++i) (i < 128 ? below : above) += steps[i];

    EXPECT_NEAR(whiteGainWithShares(1.2f), below + above, 1e-5f);
    EXPECT_NEAR(whiteGainWithShares(1.5f), below + 0.8f * above, 1e-5f);
    EXPECT_NEAR(whiteGainWithShares(2.4f), below + 0.5f * above, 1e-5f);
    EXPECT_NEAR(whiteGainWithShares(9.0f), below + 0.5f * above, 1e-5f);
    EXPECT_NEAR(whiteGainWithShares(std::nanf("")), below + above, 1e-5f);
}

// Every form of the band share curve and of the grid gains (fused
// multiply-adds, compares for std::fmax, the AVX2 and NEON samplers) against the plain
// ones: curves from real and odd histograms, band shares from sparse to
// crowded, NaN among them, and gains left below 0.392.
TEST_F(GridGains, EveryFormEqualsThePlainOne) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> share(0.0f, 6.0f);
    std::uniform_int_distribution<uint32_t> count(0, 20000);
    std::uniform_real_distribution<float> gain(-1.0f, 3.0f);
    for (int round = 0; round < 24; ++round) {
        LumaHistogram h{};
        for (uint32_t& b : h.bins) b = round % 3 == 0 ? count(rng) : (count(rng) > 15000 ? count(rng) : 0u);
        CurveParams params{};
        estimateCurveParams(params, h, 0.3f + 0.05f * static_cast<float>(round), meanLumaOf(h), bestSplitBinPlain);
        if (round == 5) params = CurveParams{255.0f, 255.0f, 0.0f, 0.0f, 0.2f, 0.2f};
        if (round == 6) params = CurveParams{128.0f, 255.0f, 0.65f, 1.3f, 0.2f, 0.7f};
        // Bins between whole numbers and a rise from bin 0: the loops' ends
        // and the overlap of the rise and the straight part.
        if (round == 8) params = CurveParams{130.5f, 200.5f, 0.4f, 0.8f, 0.2f, 0.3f};
        if (round == 9) params = CurveParams{0.0f, 37.25f, 0.65f, 1.3f, 0.2f, 0.5f};
        float shares[32];
        for (float& s : shares) s = round % 4 == 0 ? 1.0f : share(rng);
        if (round == 7) shares[20] = std::nanf("");
        float smoothed[256];
        expandBandSharesPlain(shares, smoothed);
        test::forEachFormThatRuns(bandShareCurveForms(), [&](const KernelForm<BandShareCurveFn>& form) {
            float formed[256];
            form.run(shares, formed);
            ASSERT_EQ(std::memcmp(smoothed, formed, sizeof smoothed), 0) << "round " << round;
        });
        auto initial = test::makeContext(0x33);
        for (float& g : initial->gridGain) g = gain(rng);
        auto plain = test::makeContext(0x33);
        std::memcpy(plain->gridGain, initial->gridGain, sizeof plain->gridGain);
        auto formed = test::makeContext(0x33);
        buildGridGainsPlain(params, smoothed, gridTables(), plain->gridGain);
        test::forEachFormThatRuns(gridGainsForms(), [&](const KernelForm<GridGainsFn>& form) {
            std::memcpy(formed->gridGain, initial->gridGain, sizeof formed->gridGain);
            form.run(params, smoothed, gridTables(), formed->gridGain);
            ASSERT_EQ(std::memcmp(plain->gridGain, formed->gridGain, sizeof plain->gridGain), 0) << "round " << round;
        });
    }
}

}  // namespace
}  // namespace lumivex
