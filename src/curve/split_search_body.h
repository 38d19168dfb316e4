// The split search's loop, inlined into each of its forms.
#pragma once

#include <cmath>

#include "common/histogram_sums.h"
#include "lumivex.h"

namespace lumivex::split_search_detail {

// Max is std::fmax or an equal compare (the floors are positive numbers, and
// bestScore is never NaN and never -0).
template <typename Max>
[[gnu::always_inline]] inline int bestSplitBinBody(const LumaHistogram& h, int low) {
    const float total = signedTotalAsFloat(rangeTotal(h, low, 255));
    const float r = 1.0f / total;

    float w[256] = {};
    float muT = 0.0f;
    for (int i = low; i <= 255; ++i) {
        w[i] = (static_cast<float>(h.bins[i]) * static_cast<float>(i)) * r;
        muT += w[i];
    }

    float bestScore = 0.0f;
    int bestBin = low + 1;
    float m = w[low];
    float p = static_cast<float>(h.bins[low]) / total;
    for (int j = low + 1; j <= 254; ++j) {
        m = m + w[j];
        p = std::fma(static_cast<float>(h.bins[j]), r, p);
        float q = 1.0f - p;
        p = Max::of(p, 1e-7f);  // the floored weight is what the next bin adds to
        q = Max::of(q, 1e-7f);
        const float d = (muT - m) / q - m / p;
        const float score = (d * d) * (q * p);
        if (score > bestScore) bestBin = j;
        bestScore = Max::of(score, bestScore);
    }
    return bestBin;
}

}  // namespace lumivex::split_search_detail
