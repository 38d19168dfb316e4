/*
 * Checks the build's list of kernel levels and the processor probe against each other. The list
 * must climb strictly under distinct names, and the probe's answer must be one of its entries. On
 * x86-64 the probe is also compared with a level worked out from the compiler's feature test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/kernel_level.h"

namespace lumivex {
namespace {

TEST(KernelLevel, TheBuildsLevelsRiseFromPlainToTheArchitecturesOwn) {
    int count = 0;
    const KernelLevel* levels = kernelLevelsOfThisBuild(count);
    // Fatal, because the next two checks read entries 0 and 1, which a shorter list would not
    // have.
    ASSERT_GE(count, 2);
    EXPECT_EQ(levels[0], KernelLevel::kPlain);
    EXPECT_EQ(levels[1], KernelLevel::kPortable);
    std::set<std::string> names;
    for (int i = 1; i < count; ++i) EXPECT_LT(levels[i - 1], levels[i]) << i;
    for (int i = 0; i < count; ++i) names.insert(kernelLevelName(levels[i]));
    // The set drops duplicates, so its size matches count only when no two levels share a name.
    EXPECT_EQ(names.size(), static_cast<size_t>(count));
#if defined(__x86_64__)
    EXPECT_EQ(count, 5);
    EXPECT_EQ(levels[count - 1], KernelLevel::kAvx512);
#elif defined(__aarch64__)
    EXPECT_EQ(count, 3);
    EXPECT_EQ(levels[count - 1], KernelLevel::kNeon);
#endif
}

TEST(KernelLevel, TheProbeIsOneOfTheBuildsLevels) {
    int count = 0;
    const KernelLevel* levels = kernelLevelsOfThisBuild(count);
    const KernelLevel here = processorKernelLevel();
    bool listed = false;
    for (int i = 0; i < count; ++i) listed = listed || levels[i] == here;
    EXPECT_TRUE(listed) << kernelLevelName(here);
    EXPECT_GT(here, KernelLevel::kPortable);  // every processor of a built architecture has its vectors
}

#if defined(__x86_64__)
// The compiler's own feature test (which also checks that the operating
// system saves the wider registers) as an independent witness of the probe.
TEST(KernelLevel, TheX86ProbeAgreesWithTheCompilersFeatureTest) {
    __builtin_cpu_init();
    const bool avx2Fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    // Both AVX-512 subsets are required on top of AVX2 and FMA: a processor with avx512f but no
    // avx512bw is expected at kAvx2Fma.
    const bool avx512 = avx2Fma && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    const KernelLevel expected = avx512 ? KernelLevel::kAvx512 : avx2Fma ? KernelLevel::kAvx2Fma : KernelLevel::kSse2;
    EXPECT_EQ(processorKernelLevel(), expected) << kernelLevelName(processorKernelLevel());
}
#endif

}  // namespace
}  // namespace lumivex
