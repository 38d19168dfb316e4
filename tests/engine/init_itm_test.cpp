/*
 * Checks what initItm leaves behind in a context, in the process-wide tables and in the log.
 * Contexts are filled with a chosen byte beforehand, so a field that initItm skips shows up as
 * leftover garbage. The luma tables and the gamut pair live in gProcessState and outlast any
 * context, so the fixture resets them around each test. Some checks read the context by byte
 * offset and therefore depend on its exact layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/process_state.h"
#include "lumivex.h"
#include "support/engine_test_state.h"
#include "support/recording_logger.h"

namespace lumivex {
namespace {

class InitItm : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetProcessState();
        test::clearRecordedLog();
    }
    // Needed after the test as well, since one test changes the gamut pair for the whole process.
    void TearDown() override { test::resetProcessState(); }
};

TEST_F(InitItm, LogsTheBannerAndStoresInitParam) {
    auto ctx = test::makeContext();
    EXPECT_EQ(initItm(ctx.get(), 7), 0);
    EXPECT_EQ(ctx->initParam, 7);
    // Compared character for character. lockOrder in the call lock test also recognises an initItm
    // call by the start of the first line.
    const std::vector<test::LogLine> expected = {
        {3, "Lumivex", "============ Complie Time: 2024/11/12 10:27"},
        {3, "Lumivex", "============ Version Release"},
        {3, "Lumivex", "============ Support Device: SM7550/8550/8650/8750"},
        {3, "Lumivex", "============ Development: Orvel 9.0"},
    };
    EXPECT_EQ(test::recordedLog(), expected);

    EXPECT_EQ(initItm(ctx.get(), -1), 0);
    EXPECT_EQ(ctx->initParam, -1);
}

TEST_F(InitItm, SetsTheNeutralState) {
    auto ctx = test::makeContext(0x5A);
    ASSERT_EQ(initItm(ctx.get(), 0), 0);
    EXPECT_EQ(ctx->reservedRatio, 8.0f);
    EXPECT_EQ(ctx->boostRatio, 1.0f);
    EXPECT_EQ(ctx->boostGain, 0.0f);
    EXPECT_EQ(ctx->baseScale, 1.0f);
    EXPECT_EQ(ctx->headroom, 1.0f);
    const auto* bytes = reinterpret_cast<const unsigned char*>(ctx.get());
    // Bytes 32 to 39 and the 64 floats after them are reached by offset, so moving a field in
    // ItmContext means updating these numbers.
    for (int i = 32; i < 40; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
    float bands[64];
    std::memcpy(bands, bytes + 40, sizeof bands);
    for (float v : bands) EXPECT_EQ(v, 1.0f);
    for (int i = 0; i < kLutEntries; ++i) {
        ASSERT_EQ(ctx->gridGain[i], gProcessState.gridLinearLuma[i]) << i;
        // Both tables start out equal, so there is nothing to fade toward until a frame builds a
        // new target.
        ASSERT_EQ(std::memcmp(&ctx->outputLut[i], &ctx->targetLut[i], sizeof(LutEntry)), 0) << i;
    }
}

TEST_F(InitItm, ComputesTheGridLumaTables) {
    auto ctx = test::makeContext();
    ASSERT_EQ(initItm(ctx.get(), 0), 0);
    EXPECT_EQ(gProcessState.gridLuma[0], 0.0f);
    EXPECT_EQ(gProcessState.gridLinearLuma[0], 0.0f);
    EXPECT_EQ(gProcessState.gridLuma[4912], 1.0f);
    EXPECT_EQ(gProcessState.gridLinearLuma[4912], 1.0f);
    // The grid has 17 steps per axis with red running fastest: index = r + 17g + 289b. Entry 1 is
    // red 1/16, and 0.299 / 16 = 0.0186875.
    EXPECT_EQ(gProcessState.gridLuma[1], 0.018687499687075615f);
    EXPECT_EQ(gProcessState.gridLuma[2456], 0.5f);
    // (14/16, 2/16, 8/16): summing in double and rounding once lands exactly on
    // the single value of 0.392, the threshold of the adaptive curve.
    EXPECT_EQ(gProcessState.gridLuma[2360], 0.3919999897480011f);
    EXPECT_EQ(gProcessState.gridLinearLuma[2456], std::pow(0.5f, 2.2f));
    // The curve bins beside them: 0.0187 x 255 = 4.77, 0.5 x 255 = 127.5,
    // 0.392 x 255 = 99.96, white 255.
    EXPECT_EQ(gProcessState.gridLumaBin[0], 0u);
    EXPECT_EQ(gProcessState.gridLumaBin[1], 4u);
    EXPECT_EQ(gProcessState.gridLumaBin[2456], 127u);
    EXPECT_EQ(gProcessState.gridLumaBin[2360], 99u);
    EXPECT_EQ(gProcessState.gridLumaBin[4912], 255u);
    for (int i = 0; i < kLutEntries; ++i) {
        // The product is truncated, not rounded, and must be taken in single precision to agree at
        // bin edges.
        ASSERT_EQ(gProcessState.gridLumaBin[i], static_cast<int>(gProcessState.gridLuma[i] * 255.0f)) << i;
    }
}

TEST_F(InitItm, EncodesTheBareGridUnderTheGamutPairInForce) {
    auto ctx = test::makeContext();
    ASSERT_EQ(initItm(ctx.get(), 0), 0);
    // The pair in force after the reset converts nothing, and codes truncate: 1023 / 16 = 63.9
    // gives 63, and 1023 / 2 = 511.5 gives 511.
    const LutEntry& red1 = ctx->outputLut[1];
    EXPECT_EQ(red1.r, 63u);
    EXPECT_EQ(red1.g, 0u);
    EXPECT_EQ(red1.b, 0u);
    EXPECT_EQ(ctx->outputLut[8].r, 511u);
    EXPECT_EQ(ctx->targetLut[8].r, 511u);
    for (const LutEntry* e : {&ctx->outputLut[4912], &ctx->targetLut[4912]}) {
        EXPECT_EQ(e->r, 1023u);
        EXPECT_EQ(e->g, 1023u);
        EXPECT_EQ(e->b, 1023u);
    }

    // initItm reads the pair from the process state and does not reset it. With BT.709 to P3, pure
    // red also gains green and blue.
    gProcessState.inGamut = 1;
    gProcessState.outGamut = 12;
    ASSERT_EQ(initItm(ctx.get(), 0), 0);
    const LutEntry& red = ctx->outputLut[16];  // (1, 0, 0)
    EXPECT_EQ(red.r, 938u);
    EXPECT_EQ(red.g, 204u);
    EXPECT_EQ(red.b, 141u);
}

TEST_F(InitItm, ResetsAGarbageContextExceptLastFrameTime) {
    auto fresh = test::makeContext(0x00);
    auto garbage = test::makeContext(0xA7);
    ASSERT_EQ(initItm(fresh.get(), 3), 0);
    ASSERT_EQ(initItm(garbage.get(), 3), 0);
    const auto* a = reinterpret_cast<const unsigned char*>(fresh.get());
    const auto* b = reinterpret_cast<const unsigned char*>(garbage.get());
    EXPECT_EQ(std::memcmp(a, b, 24), 0);
    // Skips bytes 24 to 31, which hold lastFrameTime. The end, 137860, is not a multiple of 8
    // while the context's size is, so the last bytes of the struct are not compared.
    EXPECT_EQ(std::memcmp(a + 32, b + 32, 137860 - 32), 0);
    // The old time survives, so the first frame after initItm measures its gap from whatever was
    // there before.
    EXPECT_EQ(garbage->lastFrameTime, static_cast<int64_t>(0xA7A7A7A7A7A7A7A7ull));
    EXPECT_EQ(fresh->lastFrameTime, 0);
}

TEST_F(InitItm, RejectsANullContextWithoutSideEffects) {
    const auto before = test::ProcessStateSnapshot::take();
    EXPECT_EQ(initItm(nullptr, 0), -1);
    // Not even the banner appears, unlike inverseToneMapping, which logs its begin line and an
    // error for a rejected call.
    EXPECT_TRUE(test::recordedLog().empty());
    EXPECT_TRUE(before == test::ProcessStateSnapshot::take());
}

}  // namespace
}  // namespace lumivex
