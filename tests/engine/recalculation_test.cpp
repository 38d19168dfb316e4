// One whole recalculation: intake, gain update and LUT build together.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/recalculation.h"
#include "lut/colour_encoding.h"
#include "support/context_fixture.h"
#include "support/histograms.h"

namespace lumivex {
namespace {

class Recalculation : public test::ContextFixture<::testing::TestWithParam<uint32_t>> {
protected:
    void SetUp() override {
        ContextFixture::SetUp();
        std::memset(&meta, 0, sizeof meta);
    }

    // A frame of status 3 in the mode under test, shown at once, with no
    // maximum-ratio cap and no gamut conversion.
    void run(const LumaHistogram& h, float headroom) {
        meta.primaryHistogram = h;
        meta.secondaryHistogram = h;
        const RecalcInputs in{headroom, 0.0f, 3, true, 1, GetParam(), 1.5f, gridTables(), nullptr, &engineForms()};
        recalculate(*ctx, meta, in);
    }

    FrameMetadata meta;
};

TEST_P(Recalculation, AllZeroHistogramGivesDefinedCodes) {
    run(LumaHistogram{}, 4.0f);
    const bool preview = GetParam() == LUMIVEX_MODE_CAMERA_PREVIEW;
    struct Expected {
        int entry;
        uint32_t curve[3];  // curve path: every share NaN, so every weight 1
        uint32_t flat[3];   // camera preview: align cap 1.0, gain 0, grid x baseScale
    };
    const Expected expected[] = {
        {0, {0, 0, 0}, {0, 0, 0}},
        {307, {34, 34, 34}, {34, 34, 34}},      // (1, 1, 1) / 16: below luma 0.392, initial gain
        {16, {583, 0, 0}, {544, 0, 0}},         // red, luma 0.299
        {2456, {284, 284, 284}, {272, 272, 272}},  // mid grey, on the curve
        {3684, {477, 477, 477}, {408, 408, 408}},
        {152, {581, 290, 0}, {544, 272, 0}},
        {4912, {884, 884, 884}, {544, 544, 544}},  // white takes the curve's end
    };
    // The driver's boost for headroom 4, untouched: the candidate of an empty
    // histogram is 8 and it never raises the boost.
    EXPECT_EQ(ctx->boostRatio, preview ? 1.0f : 4.0f);
    for (const Expected& e : expected) {
        const uint32_t* want = preview ? e.flat : e.curve;
        const LutEntry& got = ctx->targetLut[e.entry];
        EXPECT_EQ(got.r, want[0]) << e.entry;
        EXPECT_EQ(got.g, want[1]) << e.entry;
        EXPECT_EQ(got.b, want[2]) << e.entry;
    }
    EXPECT_TRUE(test::lutCodesInRange(*ctx));
}

TEST_P(Recalculation, WrappingTotalsStayInsideTheTables) {
    // 256 bins of 2^24: the 32-bit total wraps to exactly 0 and the mean is
    // infinite. Then a total that wraps to 1 with a huge weighted sum. These
    // run clean under the sanitizers and every code stays in range.
    LumaHistogram wrapsToZero = test::flatHistogram(1u << 24);
    LumaHistogram wrapsToOne{};
    wrapsToOne.bins[255] = 0xFFFFFFFFu;
    wrapsToOne.bins[254] = 2u;
    for (const LumaHistogram* h : {&wrapsToZero, &wrapsToOne}) {
        run(*h, 6.0f);
        EXPECT_TRUE(test::lutCodesInRange(*ctx));
    }
    // The preview's align cap sees a primary total of 0 (wrapped) or 1 and
    // takes the boost away: the flat path with gain 0 leaves the grid scaled
    // by baseScale (6^-0.4545 = 0.4430, white 453).
    if (GetParam() == LUMIVEX_MODE_CAMERA_PREVIEW) {
        EXPECT_EQ(ctx->boostRatio, 1.0f);
        EXPECT_EQ(ctx->targetLut[4912].g, 453u);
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
