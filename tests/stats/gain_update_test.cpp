#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/process_state.h"
#include "stats/band_shares.h"
#include "common/boost_gain.h"
#include "stats/gain_update.h"
#include "support/context_fixture.h"
#include "support/histograms.h"
#include "support/kernel_forms.h"

namespace lumivex {
namespace {

using test::histogramOf;

class GainUpdate : public test::ContextFixture<> {
protected:
    void recalculate(const LumaHistogram& h, float boostRatio, float headroom) {
        ctx->boostRatio = boostRatio;
        ctx->boostGain = boostGainFor(boostRatio);
        ctx->baseScale = static_cast<float>(std::pow(static_cast<double>(headroom), -0.45454545454545453));
        updateGains(*ctx, h, true, 1, gridTables(), nullptr, engineForms().lut, engineForms().gainPaths);
    }
};

// Every form against the stated arithmetic: the products bin x count modulo
// 2^32 summed in single precision bin after bin, times 0.003921569, over the
// total of the counts modulo 2^32 read as signed.
TEST(MeanLuma, EveryFormGivesTheStatedMean) {
    std::vector<LumaHistogram> cases = {test::flatHistogram(), LumaHistogram{}};
    LumaHistogram wrapping{};  // 255 x (2^24 + 1) wraps; the total reads as negative
    wrapping.bins[255] = (1u << 24) + 1u;
    wrapping.bins[128] = 0x80000000u;
    cases.push_back(wrapping);
    LumaHistogram ordered{};  // a large product first, then small ones the sum drops
    ordered.bins[1] = 1u << 25;
    for (int i = 2; i < 9; ++i) ordered.bins[i] = 1u;
    cases.push_back(ordered);
    LumaHistogram counts{};
    uint32_t seed = 11;
    for (uint32_t& b : counts.bins) {
        seed = seed * 1664525u + 1013904223u;
        b = seed >> (seed % 20);
    }
    cases.push_back(counts);
    test::forEachFormThatRuns(meanLumaForms(), [&](const KernelForm<MeanLumaFn>& form) {
        for (size_t c = 0; c < cases.size(); ++c) {
            float weighted = 0.0f;
            uint32_t total = 0;
            for (uint32_t i = 0; i < 256; ++i) {
                weighted += static_cast<float>(i * cases[c].bins[i]);
                total += cases[c].bins[i];
            }
            const float expected = (weighted * 0.003921569f) / static_cast<float>(static_cast<int32_t>(total));
            EXPECT_EQ(std::bit_cast<uint32_t>(form.run(cases[c])), std::bit_cast<uint32_t>(expected))
                << form.name << ": histogram " << c;
        }
    });
    // The ordered case shows the order: 2^25 + 2 + 3 + ... + 8 in single
    // precision (a step of 4 there), bin after bin, ends at 2^25 + 32; the
    // exact sum 2^25 + 35 would round to 2^25 + 36.
    EXPECT_EQ(meanLumaOf(cases[3]), ((33554432.0f + 32.0f) * 0.003921569f) / 33554439.0f);
}

TEST_F(GainUpdate, FlatHistogramChoosesTheQuadraticCandidate) {
    const LumaHistogram flat = test::flatHistogram();
    EXPECT_EQ(meanLumaOf(flat), 0.5f);
    computeBandShares(flat, ctx->bandShare);
    for (float s : ctx->bandShare) ASSERT_EQ(s, 1.0f);
    // The literal 0.5 may stand for the mean because the exact comparison above has established
    // it.
    const BoostChoice c = chooseBoost(0.5f, ctx->bandShare);
    EXPECT_EQ(c.highlightFraction, 0.25f);
    EXPECT_EQ(c.meanLumaRatio, 8.0f);
    EXPECT_NEAR(c.highlightRatio, 2.7985625f, 1e-6f);
    // The candidate is the average of the two ratios: (8 + 2.7985625) / 2 = 5.3992815.
    EXPECT_NEAR(c.candidateRatio, 5.3992815f, 1e-6f);

    recalculate(flat, 8.0f, 8.0f);
    EXPECT_EQ(ctx->boostRatio, c.candidateRatio);
    EXPECT_EQ(ctx->boostGain, boostGainFor(c.candidateRatio));
}

TEST_F(GainUpdate, DarkAndWhiteHistograms) {
    // All counts in bins 0..199 with a mean at most 0.5: candidate 8, no change.
    const LumaHistogram dark = histogramOf({{30, 500}, {120, 500}});
    // The boost starts below the candidate of 8 on purpose: 6 must stay 6.
    recalculate(dark, 6.0f, 6.0f);
    EXPECT_EQ(ctx->boostRatio, 6.0f);
    EXPECT_EQ(chooseBoost(meanLumaOf(dark), ctx->bandShare).highlightRatio, 8.0f);
    EXPECT_EQ(chooseBoost(meanLumaOf(dark), ctx->bandShare).highlightFraction, 0.0f);

    // All counts in bin 255: candidate about 1.2, below the curve gate, yet the
    // curve path runs for this frame.
    const LumaHistogram white = histogramOf({{255, 1000}});
    recalculate(white, 8.0f, 8.0f);
    // A band share is the band's part of all counts times the 32 bands, so one band holding
    // everything reads 32, and a flat histogram reads 1 throughout.
    EXPECT_EQ(ctx->bandShare[31], 32.0f);
    EXPECT_EQ(ctx->bandShare[0], 0.0f);
    const BoostChoice c = chooseBoost(meanLumaOf(white), ctx->bandShare);
    EXPECT_EQ(c.highlightFraction, 2.0f);
    EXPECT_EQ(c.highlightRatio, 1.2f);
    EXPECT_GE(c.meanLuma, 1.0f);
    EXPECT_NEAR(c.meanLumaRatio, 1.2f, 1e-5f);
    EXPECT_NEAR(ctx->boostRatio, 1.2f, 1e-5f);
    EXPECT_NEAR(ctx->boostGain, 0.086f, 1e-3f);
}

TEST_F(GainUpdate, EachHighlightWeightAppliesToItsOwnBand) {
    // 500 counts in bin 20 and 10, 20, ..., 80 counts in bands 24..31: every
    // band of the highlight sum holds a different share. Highlight fraction
    // 0x3F0EE23C; the weights moved one band down give 0x3EEE23B9, one band up
    // 0x3EE23B89, and bands 25 and 26 swapped 0x3F0E0882.
    LumaHistogram h = histogramOf({{20, 500}});
    // Puts one filled bin in each eight-bin band, from bin 195 with 10 counts to bin 251 with 80.
    // With equal counts, swapped weights would give the same sum and go unnoticed.
    for (int k = 24; k < 32; ++k) h.bins[8 * k + 3] = 10u * static_cast<uint32_t>(k - 23);
    computeBandShares(h, ctx->bandShare);
    const BoostChoice c = chooseBoost(meanLumaOf(h), ctx->bandShare);
    EXPECT_EQ(c.highlightFraction, std::bit_cast<float>(0x3F0EE23Cu));
    EXPECT_EQ(c.candidateRatio, std::bit_cast<float>(0x409DD2E8u));  // 4.93199539

    recalculate(h, 8.0f, 8.0f);
    EXPECT_EQ(ctx->boostRatio, std::bit_cast<float>(0x409DD2E8u));
    EXPECT_EQ(ctx->boostGain, std::bit_cast<float>(0x3F885FFCu));  // powf(candidate, 0.4545455) - 1
}

TEST_F(GainUpdate, BoostAtTheGateTakesTheFlatPath) {
    for (float& s : ctx->bandShare) s = 3.0f;
    ctx->boostRatio = 1.5f;
    ctx->boostGain = 0.2f;
    ctx->baseScale = 1.0f;
    updateGains(*ctx, test::flatHistogram(), true, 1, gridTables(), nullptr, engineForms().lut,
                engineForms().gainPaths);
    EXPECT_EQ(ctx->boostRatio, 1.5f);
    EXPECT_EQ(ctx->boostGain, 0.2f);
    for (float s : ctx->bandShare) ASSERT_EQ(s, 3.0f);
    for (int i = 0; i < kLutEntries; ++i) ASSERT_EQ(ctx->gridGain[i], gProcessState.gridLinearLuma[i] * 0.2f);
    EXPECT_EQ(ctx->targetLut[4912].r, 1023u);
}

TEST_F(GainUpdate, CandidateEqualToTheBoostLeavesBothFields) {
    const LumaHistogram flat = test::flatHistogram();
    const float candidate = chooseBoost(0.5f, ctx->bandShare).candidateRatio;
    ctx->boostRatio = candidate;
    ctx->boostGain = 0.123f;
    ctx->baseScale = 0.5f;
    updateGains(*ctx, flat, false, 1, gridTables(), nullptr, engineForms().lut, engineForms().gainPaths);
    EXPECT_EQ(ctx->boostRatio, candidate);
    EXPECT_EQ(ctx->boostGain, 0.123f);
}

TEST_F(GainUpdate, EmptyHistogramRunsToDefinedCodes) {
    recalculate(LumaHistogram{}, 8.0f, 10.0f);
    // With no counts the shares are 0 / 0. The NaN may stay in the context but must not reach the
    // boost or push a LUT code out of range.
    EXPECT_TRUE(std::isnan(ctx->bandShare[0]));
    EXPECT_EQ(ctx->boostRatio, 8.0f);  // candidate 8 does not lower it
    EXPECT_TRUE(test::lutCodesInRange(*ctx));
    EXPECT_EQ(std::memcmp(ctx->outputLut, ctx->targetLut, sizeof ctx->outputLut), 0);
}

}  // namespace
}  // namespace lumivex
