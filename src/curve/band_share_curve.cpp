/*
 * Interpolates the band shares into a local array of 256 bins, then averages that array into the
 * caller's.
 */
#include "curve/band_share_curve.h"

#include <cmath>

namespace lumivex {

void expandBandSharesPlain(const float bandShare[32], float smoothedShare[256]) {
    float expanded[256];
    for (int j = 0; j < 4; ++j) expanded[j] = bandShare[0];
    for (int j = 252; j < 256; ++j) expanded[j] = bandShare[31];
    // Bin 14 gives x = 10, k = 1 and f = 0.25, a quarter of the way from band 1 to band 2. The
    // last, bin 251, has k = 30, so k + 1 stays within the 32 shares.
    for (int j = 4; j < 252; ++j) {
        const int x = j - 4;
        const int k = x / 8;
        const float f = static_cast<float>(x % 8) / 8.0f;
        expanded[j] = std::fma(bandShare[k + 1] - bandShare[k], f, bandShare[k]);
    }

    for (int n = 0; n < 100; ++n) smoothedShare[n] = 0.0f;
    // Bin 255 averages bins 252..255 and divides by 4.
    band_share_detail::movingMeanFrom(100, expanded, smoothedShare);
}

namespace {

constexpr KernelForm<BandShareCurveFn> kBandShareCurveForms[] = {
    {"plain", KernelLevel::kPlain, expandBandSharesPlain},
#if defined(__x86_64__)
    {"avx2fma", KernelLevel::kAvx2Fma, expandBandSharesAvx2Fma},
#elif defined(__aarch64__)
    {"neon", KernelLevel::kNeon, expandBandSharesNeon},
#endif
};

}  // namespace

std::span<const KernelForm<BandShareCurveFn>> bandShareCurveForms() { return kBandShareCurveForms; }

}  // namespace lumivex
