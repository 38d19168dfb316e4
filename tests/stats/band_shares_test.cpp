#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "stats/band_shares.h"
#include "support/histograms.h"
#include "support/kernel_forms.h"

namespace lumivex {
namespace {

// The shares as the behaviour states them: each band's counts summed in
// single precision bin after bin, the total band after band, then
// (sum x 32) x (1 / total).
void expectedShares(const LumaHistogram& h, float share[32]) {
    float sums[32];
    float total = 0.0f;
    for (int k = 0; k < 32; ++k) {
        float sum = 0.0f;
        for (int j = 0; j < 8; ++j) sum += static_cast<float>(h.bins[8 * k + j]);
        sums[k] = sum;
        total += sum;
    }
    for (int k = 0; k < 32; ++k) share[k] = (sums[k] * 32.0f) * (1.0f / total);
}

std::vector<LumaHistogram> histograms() {
    std::vector<LumaHistogram> out;
    out.push_back(test::flatHistogram());
    // One count in a different bin of each band: every band and bin place.
    LumaHistogram placed{};
    for (int k = 0; k < 32; ++k) placed.bins[8 * k + k % 8] = 1u + static_cast<uint32_t>(k);
    out.push_back(placed);
    // Where the order of the additions shows: 2^24 then seven ones stays 2^24,
    // seven ones then 2^24 rounds to 2^24 + 8; a band of 2^32 - 1 counts.
    LumaHistogram ordered{};
    ordered.bins[0] = 1u << 24;
    for (int j = 1; j < 8; ++j) ordered.bins[j] = 1u;
    for (int j = 8; j < 15; ++j) ordered.bins[j] = 1u;
    ordered.bins[15] = 1u << 24;
    ordered.bins[200] = 0xFFFFFFFFu;
    out.push_back(ordered);
    LumaHistogram counts{};
    uint32_t seed = 7;
    for (uint32_t& b : counts.bins) {
        seed = seed * 1664525u + 1013904223u;
        b = seed >> (seed % 24);
    }
    out.push_back(counts);
    out.push_back(LumaHistogram{});  // empty: NaN in every band
    return out;
}

TEST(BandShares, EveryFormGivesTheSharesOfTheStatedSums) {
    const std::vector<LumaHistogram> cases = histograms();
    test::forEachFormThatRuns(bandSharesForms(), [&](const KernelForm<BandSharesFn>& form) {
        for (size_t c = 0; c < cases.size(); ++c) {
            float expected[32];
            expectedShares(cases[c], expected);
            float share[32];
            form.run(cases[c], share);
            for (int k = 0; k < 32; ++k) {
                ASSERT_EQ(std::bit_cast<uint32_t>(share[k]), std::bit_cast<uint32_t>(expected[k]))
                    << form.name << ": histogram " << c << ", band " << k;
            }
        }
    });
}

TEST(BandShares, TheOrderOfTheAdditionsShows) {
    // The histogram above: band 0 sums to 2^24, band 1 to 2^24 + 8, of a
    // total of 2^32 - 1 + 2^25 + 8 (rounded band after band).
    const LumaHistogram h = histograms()[2];
    float share[32];
    computeBandShares(h, share);
    const float total = (16777216.0f + 16777224.0f) + 4294967295.0f;
    EXPECT_EQ(share[0], (16777216.0f * 32.0f) * (1.0f / total));
    EXPECT_EQ(share[1], (16777224.0f * 32.0f) * (1.0f / total));
    EXPECT_NE(share[0], share[1]);
}

}  // namespace
}  // namespace lumivex
