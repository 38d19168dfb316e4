#include "stats/highlight_bin.h"

#include <cmath>

namespace lumivex {

int32_t findHighlightBin(const LumaHistogram& histogram, float inverseTotal) {
    float topShare = 0.0f;
    for (int32_t k = 255; k >= 1; --k) {
        topShare = std::fma(static_cast<float>(histogram.bins[k]), inverseTotal, topShare);
        if (topShare >= 0.001f) return k;
    }
    return 0;
}

double highlightLevel(int32_t bin) {
    // The exponent is 2.2 rounded to single precision, then widened.
    return std::pow(static_cast<double>(bin) * 0.00392156862745098, 2.200000047683716);
}

}  // namespace lumivex
