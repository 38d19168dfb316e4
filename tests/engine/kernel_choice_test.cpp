/*
 * Checks which function the engine runs for each operation at each kernel level, and that the
 * choice leaves results unchanged. A test sets a level limit, which stays in force across calls,
 * then reads the selection back as a copy and compares its function pointers with the form tables
 * or with names written out by hand. The last test instead drives whole frames through the engine
 * under each limit and compares contexts and process state with those of the plain run. Levels
 * above the processor's own are skipped, since a limit cannot raise the choice beyond it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "curve/band_share_curve.h"
#include "curve/grid_gains.h"
#include "curve/split_search.h"
#include "engine/call_lock.h"
#include "engine/kernel_choice.h"
#include "lut/lut_build.h"
#include "lut/smoothing.h"
#include "lut/srgb_decode_block.h"
#include "support/engine_test_state.h"
#include "support/frames.h"
#include "platform/scripted_clock.h"

namespace lumivex {
namespace {

// The returned copy is complete before the lock is released, so callers can compare its fields
// without holding the lock.
EngineKernels chosen() {
    const CallLock lock;
    return engineKernels();
}

// The level limit and the process state outlive a test object. TearDown also runs after a failed
// ASSERT, so a test that stops halfway does not pass its limit on to the next one.
class KernelChoice : public ::testing::Test {
protected:
    void TearDown() override {
        unlimitKernelLevel();
        test::resetProcessState();
    }
};

TEST_F(KernelChoice, PlainRunsThePlainFormsWithoutTables) {
    limitKernelLevel(KernelLevel::kPlain);
    const EngineKernels k = chosen();
    EXPECT_EQ(k.level, KernelLevel::kPlain);
    EXPECT_EQ(k.lut.tables, nullptr);
    EXPECT_EQ(k.lut.blend, blendEntriesPlain);
    // Both blend operations share one plain function, so the two pointers are equal at this level.
    EXPECT_EQ(k.lut.blendTowardEncoded, blendEntriesPlain);
    EXPECT_EQ(k.lut.decodeBlock, srgbToLinearBlockPlain);
    EXPECT_EQ(k.lut.encodeTargets, encodeTargetsPlain);
    EXPECT_EQ(k.gainPaths.curve.splitSearch, bestSplitBinPlain);
    EXPECT_EQ(k.gainPaths.curve.bandShareCurve, expandBandSharesPlain);
    EXPECT_EQ(k.gainPaths.curve.gridGains, buildGridGainsPlain);
}

// Each level takes, for every operation, the last form of its table that the
// level allows; without a limit, and with one above it, the processor's own.
TEST_F(KernelChoice, EachLevelTakesTheLastFormItAllows) {
    int count = 0;
    const KernelLevel* levels = kernelLevelsOfThisBuild(count);
    const KernelLevel here = processorKernelLevel();
    for (int i = 0; i < count; ++i) {
        // With a limit above the processor's level the selection reports the processor's own, so
        // the equality on k.level below would fail here.
        if (levels[i] > here) continue;
        SCOPED_TRACE(kernelLevelName(levels[i]));
        limitKernelLevel(levels[i]);
        const EngineKernels k = chosen();
        EXPECT_EQ(k.level, levels[i]);
        EXPECT_EQ(k.lut.tables != nullptr, levels[i] != KernelLevel::kPlain);
        EXPECT_EQ(k.lut.blend, bestFormUpTo(blendForms(), levels[i]).run);
        EXPECT_EQ(k.lut.blendTowardEncoded, bestFormUpTo(blendTowardEncodedForms(), levels[i]).run);
        EXPECT_EQ(k.lut.decodeBlock, bestFormUpTo(decodeBlockForms(), levels[i]).run);
        EXPECT_EQ(k.lut.encodeTargets, bestFormUpTo(encodeTargetsForms(), levels[i]).run);
        EXPECT_EQ(k.gainPaths.curve.splitSearch, bestFormUpTo(splitSearchForms(), levels[i]).run);
        EXPECT_EQ(k.gainPaths.curve.bandShareCurve, bestFormUpTo(bandShareCurveForms(), levels[i]).run);
        EXPECT_EQ(k.gainPaths.curve.gridGains, bestFormUpTo(gridGainsForms(), levels[i]).run);
    }
    unlimitKernelLevel();
    EXPECT_EQ(chosen().level, here);
    // This relies on the last listed level being no lower than the processor's.
    limitKernelLevel(levels[count - 1]);
    EXPECT_EQ(chosen().level, here);
}

// The name a form table gives the function `run`; "" when none of its
// forms is that function.
template <typename Fn>
std::string formName(std::span<const KernelForm<Fn>> forms, Fn* run) {
    for (const KernelForm<Fn>& form : forms)
        if (form.run == run) return form.name;
    return "";
}

// What each level of this build runs, operation by operation, written out
// by hand: a form added, moved to another level or left out of a table shows
// here as the level whose choice changed.
struct ExpectedForms {
    KernelLevel level;
    const char* blend;
    const char* blendTowardEncoded;
    const char* decodeBlock;
    const char* encodeTargets;
    const char* splitSearch;
    const char* bandShareCurve;
    const char* gridGains;
};

// A level without a form of its own for an operation repeats the name from a lower level: kSse2
// brings its own two blends but keeps byTable and plain elsewhere, and kAvx512 still encodes
// targets with avx2fma. A new level needs a row here, inside the matching architecture branch.
constexpr ExpectedForms kExpectedForms[] = {
    {KernelLevel::kPlain, "plain", "plain", "plain", "plain", "plain", "plain", "plain"},
    {KernelLevel::kPortable, "plain", "plain", "byTable", "byTable", "plain", "plain", "plain"},
#if defined(__x86_64__)
    {KernelLevel::kSse2, "sse2", "sse2", "byTable", "byTable", "plain", "plain", "plain"},
    {KernelLevel::kAvx2Fma, "avx2", "avx2", "avx2fma", "avx2fma", "avx2fma", "avx2fma", "avx2fma"},
    {KernelLevel::kAvx512, "avx512", "avx512", "avx512", "avx2fma", "avx2fma", "avx2fma", "avx2fma"},
#elif defined(__aarch64__)
    {KernelLevel::kNeon, "neon", "neon", "neon", "neon", "neon", "neon", "neon"},
#endif
};

TEST_F(KernelChoice, EachLevelTakesTheFormsItsTableOfNamesGives) {
    int count = 0;
    const KernelLevel* levels = kernelLevelsOfThisBuild(count);
    ASSERT_EQ(static_cast<size_t>(count), std::size(kExpectedForms));  // every level of the build is listed
    const KernelLevel here = processorKernelLevel();
    for (const ExpectedForms& expected : kExpectedForms) {
        SCOPED_TRACE(kernelLevelName(expected.level));
        // The rows are distinct and as many as the build's levels, so finding each of them proves
        // that both lists hold the same levels. It comes before the skip so that rows this
        // processor cannot run are checked too.
        EXPECT_NE(std::find(levels, levels + count, expected.level), levels + count);
        if (expected.level > here) {
            std::printf("[  SKIPPED ] level %s: this processor lacks it\n", kernelLevelName(expected.level));
            continue;
        }
        limitKernelLevel(expected.level);
        const EngineKernels k = chosen();
        EXPECT_EQ(k.level, expected.level);
        EXPECT_EQ(formName(blendForms(), k.lut.blend), expected.blend);
        EXPECT_EQ(formName(blendTowardEncodedForms(), k.lut.blendTowardEncoded), expected.blendTowardEncoded);
        EXPECT_EQ(formName(decodeBlockForms(), k.lut.decodeBlock), expected.decodeBlock);
        EXPECT_EQ(formName(encodeTargetsForms(), k.lut.encodeTargets), expected.encodeTargets);
        EXPECT_EQ(formName(splitSearchForms(), k.gainPaths.curve.splitSearch), expected.splitSearch);
        EXPECT_EQ(formName(bandShareCurveForms(), k.gainPaths.curve.bandShareCurve), expected.bandShareCurve);
        EXPECT_EQ(formName(gridGainsForms(), k.gainPaths.curve.gridGains), expected.gridGains);
    }
}

TEST(KernelForms, EveryTableStartsWithItsPlainFormAndRisesInLevel) {
    auto check = [](auto forms) {
        // A failed ASSERT leaves only this lambda: forms[0] is never read from an empty table, and
        // the tables after it are still checked.
        ASSERT_GE(forms.size(), 1u);
        EXPECT_EQ(forms[0].level, KernelLevel::kPlain);
        EXPECT_STREQ(forms[0].name, "plain");
        // Strictly rising levels rule out two forms of one level, so the last form a level allows
        // is also the highest.
        for (size_t i = 1; i < forms.size(); ++i) EXPECT_LT(forms[i - 1].level, forms[i].level) << forms[i].name;
    };
    check(blendForms());
    check(decodeBlockForms());
    check(encodeTargetsForms());
    check(splitSearchForms());
    check(bandShareCurveForms());
    check(gridGainsForms());
}

// The same frames through the engine at every level leave the same bytes:
// contexts, process-wide values. Video with a gamut pair and a ramp, camera
// preview with the align cap, gradual and immediate recalculations.
TEST_F(KernelChoice, EveryLevelGivesTheSameContextsAndProcessState) {
    std::vector<FrameMetadata> frames;
    for (int n = 0; n < 24; ++n) {
        FrameMetadata m = n < 12 ? test::videoFrame(n == 5 ? 1 : 3, 30, 0x010Cu) : test::previewFrame(3, 10);
        for (int i = 0; i < 256; ++i) {
            // The pattern shifts with n, so no two frames have the same primary histogram. Bins
            // above 200 vary nine times as much: for n = 0, bin 1 is 400 + 37 = 437 and bin 201 is
            // 400 + 65 x 9 = 985.
            m.primaryHistogram.bins[i] = static_cast<uint32_t>(400 + ((i * 37 + n * 11) % 97) * (i > 200 ? 9 : 1));
            m.secondaryHistogram.bins[i] = static_cast<uint32_t>(300 + (i * 13 + n) % 71);
        }
        frames.push_back(m);
    }
    const float ratios[] = {0.3f, 0.31f, 0.5f, 0.2f};
    bool curvePath = false;
    // Every run starts from reset process state, a new context and the same clock, leaving the
    // kernel level as the only difference. Results go out through references because ASSERT macros
    // need a function returning void.
    auto run = [&](std::unique_ptr<ItmContext>& ctx, test::ProcessStateSnapshot& state) {
        test::resetProcessState();
        ctx = test::makeContext(0x3C);
        ASSERT_EQ(initItm(ctx.get(), 0), 0);
        int64_t now = test::kStartMicros;
        for (size_t n = 0; n < frames.size(); ++n) {
            now += n == 17 ? 600000 : test::kFrameMicros;  // one pause
            setScriptedClock(now);
            ASSERT_EQ(inverseToneMapping(ctx.get(), &frames[n], 0, ratios[n % 4]), 0) << n;
            curvePath = curvePath || ctx->boostRatio > 1.5f;
        }
        // Taken before the next run resets the process-wide values.
        state = test::ProcessStateSnapshot::take();
    };
    limitKernelLevel(KernelLevel::kPlain);
    std::unique_ptr<ItmContext> plain;
    test::ProcessStateSnapshot plainState;
    run(plain, plainState);
    // Only the plain run has happened by now. Without this check the comparisons could pass on
    // frames whose boost never rose above 1.5.
    ASSERT_TRUE(curvePath) << "the frames should reach the curve path";
    int count = 0;
    const KernelLevel* levels = kernelLevelsOfThisBuild(count);
    // Starts at 1 because the first listed level is expected to be the plain one, already run as
    // the reference.
    for (int i = 1; i < count; ++i) {
        if (levels[i] > processorKernelLevel()) {
            std::printf("[  SKIPPED ] level %s: this processor lacks it\n", kernelLevelName(levels[i]));
            continue;
        }
        limitKernelLevel(levels[i]);
        std::unique_ptr<ItmContext> formed;
        test::ProcessStateSnapshot formedState;
        run(formed, formedState);
        // There is no tolerance: a faster form must round exactly as the plain one does, or the
        // contexts differ.
        EXPECT_TRUE(test::sameBytes(*plain, *formed)) << kernelLevelName(levels[i]);
        EXPECT_TRUE(plainState == formedState) << kernelLevelName(levels[i]);
    }
}

}  // namespace
}  // namespace lumivex
