#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "curve/curve_params.h"
#include "stats/gain_update.h"
#include "support/histograms.h"
#include "support/kernel_forms.h"

namespace lumivex {
namespace {

using test::histogramOf;

// meanLuma < 0: the histogram's own mean.
CurveParams estimate(const LumaHistogram& h, float boostGain, float meanLuma = -1.0f) {
    CurveParams p{-1, -1, -1, -1, -1, -1};
    estimateCurveParams(p, h, boostGain, meanLuma < 0.0f ? meanLumaOf(h) : meanLuma, bestSplitBinPlain);
    return p;
}

// A mean that lands in the middle of a bin, clear of truncation edges.
float meanAtBin(int bin) { return (static_cast<float>(bin) + 0.5f) / 255.0f; }

TEST(CurveParams, FlatHistogram) {
    const CurveParams p = estimate(test::flatHistogram(), 0.7f);
    EXPECT_EQ(p.lowBin, 128.0f);   // 127 raised to 128
    EXPECT_EQ(p.highBin, 216.0f);  // best split 191 raised to 216
    EXPECT_EQ(p.slope, 0.65f);
    EXPECT_EQ(p.endSlope, 1.3f);
    EXPECT_EQ(p.baseLevel, 0.2f);
    EXPECT_EQ(p.endLevel, std::fma(88.0f * 0.003921569f, 0.65f, 0.2f));
    EXPECT_NEAR(p.endLevel, 0.4243137f, 1e-6f);
}

TEST(CurveParams, ExampleHistograms) {
    struct Case {
        const char* name;
        LumaHistogram histogram;
        float boostGain;
        float meanLuma;
        float lowBin, highBin, slope;
    };
    const Case cases[] = {
        // Equal scores for splits 230..249: the lowest wins.
        {"dark with two highlights", histogramOf({{20, 800}, {230, 100}, {250, 100}}), 0.6f, -1, 128,
         230, 0.65f},
        {"bright tail", histogramOf({{180, 300}, {240, 300}, {252, 400}}), 0.9f, -1, 226, 252, 0.65f},
        // No search from 232 up; the slope runs over 255 - lowBin.
        {"all at 235, limited", histogramOf({{235, 50}}), 0.3f, meanAtBin(235), 235, 255, 0.65f},
        {"all at 235", histogramOf({{235, 50}}), 0.21f, meanAtBin(235), 235, 255,
         (0.21f * 255.0f - 51.0f) / 20.0f},
        // From 229 up, lowBin + 26 reaches 255 whatever the search finds.
        {"low bin 229", histogramOf({{229, 50}, {240, 5}}), 0.5f, meanAtBin(229), 229, 255, 0.65f},
        {"all white", histogramOf({{255, 10}}), 0.2f, -1, 255, 255, 0.65f},
        {"all white, small gain", histogramOf({{255, 10}}), 0.19f, -1, 255, 255, 0.0f},
        {"negative gain", test::flatHistogram(), -0.1f, -1, 128, 216, 0.0f},
        // Bin 255 is never a split candidate: a search that tried it would pick
        // it and give highBin 255; the best split is bin 226, raised to 219 + 26.
        {"no split at 255", histogramOf({{219, 781604}, {226, 3}, {255, 2}}), 0.7f, -1, 219, 245, 0.65f},
    };
    for (const Case& c : cases) {
        const CurveParams p = estimate(c.histogram, c.boostGain, c.meanLuma);
        EXPECT_EQ(p.lowBin, c.lowBin) << c.name;
        EXPECT_EQ(p.highBin, c.highBin) << c.name;
        EXPECT_NEAR(p.slope, c.slope, 2e-6f) << c.name;
        EXPECT_EQ(p.endSlope, p.slope + p.slope) << c.name;
        EXPECT_EQ(p.endLevel, std::fma((p.highBin - p.lowBin) * 0.003921569f, p.slope, 0.2f)) << c.name;
    }
    EXPECT_NEAR(estimate(histogramOf({{20, 800}, {230, 100}, {250, 100}}), 0.6f).endLevel, 0.46f, 1e-6f);
    EXPECT_EQ(estimate(histogramOf({{255, 10}}), 0.9f).endLevel, 0.2f);
}

TEST(CurveParams, OddMeansStayWithinTheBins) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(lowBinFor(nan), 128);
    EXPECT_EQ(lowBinFor(-3.0f), 128);
    EXPECT_EQ(lowBinFor(128.9f / 255.0f), 128);
    EXPECT_EQ(lowBinFor(1.0f), 255);
    // Only histograms whose 32-bit totals wrap produce such means.
    EXPECT_EQ(lowBinFor(1.0e9f), 255);
    EXPECT_EQ(lowBinFor(inf), 255);

    CurveParams p{};
    estimateCurveParams(p, LumaHistogram{}, 0.5f, nan, bestSplitBinPlain);  // empty: T = 0, no score qualifies
    EXPECT_EQ(p.lowBin, 128.0f);
    EXPECT_EQ(p.highBin, 216.0f);
    estimateCurveParams(p, test::flatHistogram(), 0.5f, 5000.0f, bestSplitBinPlain);
    EXPECT_EQ(p.lowBin, 255.0f);
    EXPECT_EQ(p.highBin, 255.0f);
}

// slope = fmax(fmin(q, 0.65), 0) with q = fma(boostGain, 255, -51) / (510 - highBin - lowBin):
// the upper limit first, so a NaN quotient gives 0.65 (fmin returns the
// number), +inf 0.65 and -inf 0. A NaN boostGain makes q NaN; all white
// (lowBin = highBin = 255) divides by 0, giving +-inf, or NaN for a NaN gain.
// The numerator is never 0 (51 / 255 is no float), so 0 / 0 cannot arise.
TEST(CurveParams, TheSlopeLimitsTakeTheUpperOneFirst) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        LumaHistogram histogram;
        float boostGain;
        float lowBin, highBin, slope;
    };
    const Case cases[] = {
        {"NaN gain", test::flatHistogram(), nan, 128, 216, 0.65f},
        {"NaN gain, all white", histogramOf({{255, 10}}), nan, 255, 255, 0.65f},
        {"-NaN gain", test::flatHistogram(), -nan, 128, 216, 0.65f},
        {"+inf gain", test::flatHistogram(), inf, 128, 216, 0.65f},
        {"-inf gain", test::flatHistogram(), -inf, 128, 216, 0.0f},
        {"all white, 0.5 / 0", histogramOf({{255, 10}}), 0.5f, 255, 255, 0.65f},
        {"all white, -0.1 / 0", histogramOf({{255, 10}}), -0.1f, 255, 255, 0.0f},
    };
    for (const Case& c : cases) {
        const CurveParams p = estimate(c.histogram, c.boostGain);
        EXPECT_EQ(p.lowBin, c.lowBin) << c.name;
        EXPECT_EQ(p.highBin, c.highBin) << c.name;
        EXPECT_EQ(p.slope, c.slope) << c.name;
        EXPECT_EQ(p.endSlope, 2.0f * c.slope) << c.name;
        EXPECT_EQ(p.endLevel, std::fma((c.highBin - c.lowBin) * 0.003921569f, c.slope, 0.2f)) << c.name;
    }
}

// Every form of the split search (fused multiply-adds, compares for
// std::fmax) against the plain one, tail by tail: every low bin the curve path
// searches from, over tails of the kinds frames have and the odd ones the
// guards exist for.
TEST(BestSplitBin, EveryFormEqualsThePlainOne) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<uint32_t> small(0, 5000);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFFu);
    std::uniform_int_distribution<int> bin(128, 255);
    std::vector<LumaHistogram> tails;
    tails.push_back(LumaHistogram{});  // empty: the total is 0 and every weight NaN
    tails.push_back(test::flatHistogram());
    for (int round = 0; round < 40; ++round) {
        LumaHistogram h{};
        for (uint32_t& b : h.bins) b = small(rng);
        tails.push_back(h);
        LumaHistogram spikes{};  // a few bins only, equal counts give equal scores
        for (int k = 0; k < 3; ++k) spikes.bins[bin(rng)] = 1000u * static_cast<uint32_t>(1 + round % 2);
        tails.push_back(spikes);
        LumaHistogram wide{};  // totals that wrap, counts near 2^32
        for (uint32_t& b : wide.bins) b = any(rng);
        tails.push_back(wide);
    }
    LumaHistogram lastOnly{};  // everything in bin 255: the floors decide
    lastOnly.bins[255] = 100;
    tails.push_back(lastOnly);
    test::forEachFormThatRuns(splitSearchForms(), [&](const KernelForm<SplitSearchFn>& form) {
        for (size_t n = 0; n < tails.size(); ++n) {
            for (int low = 128; low < 232; ++low) {
                ASSERT_EQ(form.run(tails[n], low), bestSplitBinPlain(tails[n], low)) << "tail " << n << ", low " << low;
            }
        }
    });
}

}  // namespace
}  // namespace lumivex
