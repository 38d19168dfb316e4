// The 32 band shares spread over the 256 luma bins: interpolated between band
// centres (bin 8k + 4) and smoothed by a 7-bin moving mean from bin 100 up;
// bins 0..99 are 0.
#pragma once

#include <span>

#include "common/kernel_form.h"

namespace lumivex {

using BandShareCurveFn = void(const float bandShare[32], float smoothedShare[256]);

void expandBandSharesPlain(const float bandShare[32], float smoothedShare[256]);
#if defined(__x86_64__)
void expandBandSharesAvx2Fma(const float bandShare[32], float smoothedShare[256]);
#elif defined(__aarch64__)
void expandBandSharesNeon(const float bandShare[32], float smoothedShare[256]);
#endif

// Every form of this build, plain first; each gives the plain form's shares.
std::span<const KernelForm<BandShareCurveFn>> bandShareCurveForms();

namespace band_share_detail {

// The 7-bin moving mean of bins first..255 (first at least 100), the window
// held within the bins; the sum runs from the lowest bin up.
inline void movingMeanFrom(int first, const float expanded[256], float smoothedShare[256]) {
    for (int n = first; n < 256; ++n) {
        const int last = n + 3 < 255 ? n + 3 : 255;
        float sum = 0.0f;
        for (int j = n - 3; j <= last; ++j) sum += expanded[j];
        const float count = static_cast<float>(last - (n - 3) + 1);
        smoothedShare[n] = sum * (1.0f / count);
    }
}

}  // namespace band_share_detail

}  // namespace lumivex
