#include "stats/align_cap.h"

#include <cmath>
#include <cstdint>

#include "platform/engine_log.h"
#include "stats/highlight_bin.h"
#include "common/histogram_sums.h"
#include "common/tuning.h"

namespace lumivex {
namespace {

constexpr int kDarkBins = 200;

struct MatchedDarkPart {
    float share = 0.0f;
    float moment = 0.0f;
};

// Walks the secondary histogram from black until its share reaches the
// primary histogram's dark share; a stop bin more than half of whose share
// lies beyond it is dropped.
MatchedDarkPart matchDarkShare(const LumaHistogram& secondary, uint32_t secondaryTotal,
                               float darkShare) {
    const float r = 1.0f / signedTotalAsFloat(secondaryTotal);
    MatchedDarkPart part;
    for (int i = 0; i < 256; ++i) {
        const float p = static_cast<float>(secondary.bins[i]) * r;
        part.share = p + part.share;
        part.moment = std::fma(p, static_cast<float>(i), part.moment);
        if (part.share >= darkShare) {
            if (i != 0 && std::fma(p, -0.5f, part.share) > darkShare) {
                part.share = part.share - p;
                part.moment = part.moment - p * static_cast<float>(i);
            }
            break;
        }
    }
    return part;
}

}  // namespace

float estimateAlignCap(const LumaHistogram& secondary, const LumaHistogram& primary) {
    const uint32_t primaryTotal = histogramTotal(primary);
    if (primaryTotal == 0) return 1.0f;
    const uint32_t secondaryTotal = histogramTotal(secondary);
    if (secondaryTotal == 0) return 1.0f;

    float darkCount = 0.0f;
    float darkMoment = 0.0f;
    for (uint32_t i = 0; i < kDarkBins; ++i) {
        darkCount += static_cast<float>(primary.bins[i]);
        darkMoment += static_cast<float>(i * primary.bins[i]);  // product modulo 2^32
    }
    // The total goes straight to double: through single precision it would be
    // rounded for totals above 2^24 (large sensors) and shift the share.
    const float darkShare = static_cast<float>(static_cast<double>(darkCount) /
                                               static_cast<double>(static_cast<int32_t>(primaryTotal)));
    const float primaryTotalF = signedTotalAsFloat(primaryTotal);
    if (!(darkShare >= 0.6f)) return 1.0f;
    const float shareFactor = darkShare > 0.8f ? 1.0f : std::fma(darkShare, 2.5f, -1.0f);

    const MatchedDarkPart matched = matchDarkShare(secondary, secondaryTotal, darkShare);
    if (matched.share == 0.0f || darkMoment == 0.0f) {
        // The warning as the trace has it (AlignCap.DegenerateHistogramsGiveOne).
        LUMIVEX_LOG(kLogWarn, "==== prob = 0 or nMean=0");
        return 1.0f;
    }

    const float meanRatio = ((darkShare * primaryTotalF) * (shareFactor * matched.moment)) /
                            (matched.share * darkMoment);
    const float linearRatio = std::pow(meanRatio, 2.2f);

    const int32_t k = findHighlightBin(primary, 1.0f / primaryTotalF);
    const double level = highlightLevel(k);
    float estimate = linearRatio * static_cast<float>(level);
    if (k < 250) estimate = std::fmin(estimate, static_cast<float>(level * 2.5));
    // The cap estimate, three = signs (AlignCap.Cases).
    LUMIVEX_LOG(kLogDebug, "=== align err: %f", static_cast<double>(estimate));
    return std::fmin(std::fmax(estimate, kCapFloor), kMaxBoostRatio);
}

}  // namespace lumivex
