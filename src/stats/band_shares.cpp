#include "stats/band_shares.h"

namespace lumivex {

void computeBandShares(const LumaHistogram& histogram, float bandShare[32]) {
    float bandSums[32];
    float total = 0.0f;
    for (int k = 0; k < 32; ++k) {
        float sum = 0.0f;
        for (int j = 0; j < 8; ++j) sum += static_cast<float>(histogram.bins[8 * k + j]);
        bandSums[k] = sum;
        total += sum;
    }
    const float r = 1.0f / total;
    for (int k = 0; k < 32; ++k) bandShare[k] = (bandSums[k] * 32.0f) * r;
}

namespace {

constexpr KernelForm<BandSharesFn> kBandSharesForms[] = {
    {"plain", KernelLevel::kPlain, computeBandShares},
#if defined(__aarch64__)
    {"neon", KernelLevel::kNeon, computeBandSharesNeon},
#endif
};

}  // namespace

std::span<const KernelForm<BandSharesFn>> bandSharesForms() { return kBandSharesForms; }

}  // namespace lumivex
