// One whole recalculation: intake, gain update and LUT build together.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/process_state.h"
#include "lut/colour_encoding.h"
#include "stats/boost_gain.h"
#include "stats/frame_statistics.h"
#include "stats/gain_update.h"
#include "support/context_fixture.h"
#include "support/histograms.h"

namespace lumivex {
namespace {

class Recalculation : public test::ContextFixture<::testing::TestWithParam<uint32_t>> {
protected:
    void SetUp() override {
        ContextFixture::SetUp();
        std::memset(&meta, 0, sizeof meta);
        gModeTag = GetParam();
    }

    void run(const LumaHistogram& h, float headroom) {
        meta.primaryHistogram = h;
        meta.secondaryHistogram = h;
        ctx->headroom = headroom;
        ctx->boostRatio = std::fmin(headroom, 8.0f);
        ctx->boostGain = static_cast<float>(std::pow(static_cast<double>(ctx->boostRatio), 0.45454545454545453) - 1.0);
        ctx->baseScale = static_cast<float>(std::pow(static_cast<double>(headroom), -0.45454545454545453));
        LumaHistogram scratch;
        ingestFrameStatistics(meta, scratch, *ctx);
        updateGains(*ctx, scratch, 1);
    }

    FrameMetadata meta;
};

TEST_P(Recalculation, AllZeroHistogramGivesDefinedCodes) {
    run(LumaHistogram{}, 4.0f);
    EXPECT_TRUE(test::lutCodesInRange(*ctx));
    EXPECT_EQ(ctx->targetLut[0].r, 0u);
    EXPECT_FALSE(std::isnan(ctx->boostRatio));
}

TEST_P(Recalculation, WrappingTotalsStayInsideTheTables) {
    // 256 bins of 2^24: the 32-bit total wraps to exactly 0 and the mean is
    // infinite. Then a total that wraps to 1 with a huge weighted sum.
    LumaHistogram wrapsToZero = test::flatHistogram(1u << 24);
    LumaHistogram wrapsToOne{};
    wrapsToOne.bins[255] = 0xFFFFFFFFu;
    wrapsToOne.bins[254] = 2u;
    for (const LumaHistogram* h : {&wrapsToZero, &wrapsToOne}) {
        run(*h, 6.0f);
        EXPECT_TRUE(test::lutCodesInRange(*ctx));
    }
}

TEST_P(Recalculation, BrightSceneLiftsHighlightsAndHoldsShadows) {
    LumaHistogram h{};
    for (int i = 0; i < 256; ++i) h.bins[i] = 100u + static_cast<uint32_t>(i);
    run(h, 2.0f);
    EXPECT_TRUE(test::lutCodesInRange(*ctx));
    // Against the grid merely scaled down by the headroom: white is lifted,
    // mid grey is held within a few percent of it.
    const float scale = ctx->baseScale;
    EXPECT_GT(ctx->targetLut[4912].g, quantiseCode(scale) + 40u);
    EXPECT_GE(ctx->targetLut[2456].g, quantiseCode(0.5f * scale));
    EXPECT_LE(ctx->targetLut[2456].g, quantiseCode(0.5f * scale * 1.06f));
}

INSTANTIATE_TEST_SUITE_P(Modes, Recalculation,
                         ::testing::Values(LUMIVEX_MODE_VIDEO, LUMIVEX_MODE_CAMERA_PREVIEW, 0x41414141u));

}  // namespace
}  // namespace lumivex
