/*
 * Lowers the boost ratio for a frame and leaves one of the frame's histograms in the scratch
 * histogram. A scene byte of 1 applies the logistic cap first; camera preview then runs one
 * histogram-based cap, chosen by the zoom ratio. Each cap starts from the ratio the one before it
 * left, and the camera caps store the gain together with the ratio.
 */
#include "stats/frame_statistics.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "common/boost_gain.h"
#include "common/histogram_sums.h"
#include "common/metadata_fields.h"
#include "common/tuning.h"
#include "platform/engine_log.h"
#include "stats/align_cap.h"
#include "stats/highlight_bin.h"

namespace lumivex {
namespace {

constexpr uint32_t kHighlightCapZoomWord = kHighlightCapZoom << 16;  // the zoom ratio in the upper half

// One step below the single-precision 0.8.
constexpr float kLogisticSpan = std::bit_cast<float>(0x3F4CCCCCu);

// Zoomed camera preview: the cap follows the level of the top 0.1%.
void applyHighlightCap(const LumaHistogram& primary, BoostFields& boost) {
    const float reciprocal = 1.0f / signedTotalAsFloat(histogramTotal(primary));
    const double level = highlightLevel(findHighlightBin(primary, reciprocal));
    // Bin 204 has a level of about 0.612 and so gives a cap of about 1.53. An empty histogram
    // gives bin 0 and level 0, which the floor then lifts to kCapFloor. The current ratio is
    // compared after the floor, so the floor cannot raise the boost.
    float cap = static_cast<float>(level) * 2.5f;
    cap = std::fmax(cap, kCapFloor);
    cap = std::fmin(cap, kMaxBoostRatio);
    cap = std::fmin(boost.ratio, cap);
    cap = std::fmin(cap, kHighlightCapRatio);
    boost.ratio = cap;
    boost.gain = boostGainFor(cap);
}

void applyAlignCap(const LumaHistogram& secondary, const LumaHistogram& primary, BoostFields& boost) {
    const float cap = estimateAlignCap(secondary, primary);
    if (cap >= boost.ratio) return;
    boost.ratio = cap;
    boost.gain = boostGainFor(cap);
}

}  // namespace

float logisticCap(int16_t capLevel) {
    // A capLevel of 500 makes t 0, which puts the cap halfway up the span, at about 1.6.
    const float t = static_cast<float>(static_cast<double>(capLevel) * -0.001) + 0.5f;
    return kCapFloor + kLogisticSpan / (1.0f + std::exp(t));
}

void ingestFrameStatistics(const FrameMetadata& meta, uint32_t modeTag, LumaHistogram& scratch,
                           BoostFields& boost, CapTrace* trace) {
    if (trace != nullptr) *trace = CapTrace{false, boost.ratio, false, false, boost.ratio};
    // Written as a negation so that a NaN ratio returns too, with scratch untouched. The gate is
    // not tested again after the logistic cap.
    if (!(boost.ratio > kCurveGate)) return;

    if (sceneByteOf(sceneWordOf(meta)) == 1) {
        boost.ratio = std::fmin(boost.ratio, logisticCap(capLevelOf(meta)));
        if (trace != nullptr) *trace = CapTrace{true, boost.ratio, false, false, boost.ratio};
    }

    const uint32_t zoomWord = zoomWordOf(meta);
    // Dashes as the trace has them (HistogramIntake.VideoModeCopiesThePrimaryAndAppliesTheLogisticCap).
    LUMIVEX_LOG(kLogDebug, "-------meta----zoomRatio, %d", static_cast<int>(zoomWord >> 16));

    // Copies bin by bin in ascending order, each source read before its
    // destination is written, which stays correct if scratch overlaps meta.
    if (modeTag != LUMIVEX_MODE_CAMERA_PREVIEW) {
        for (int i = 0; i < 256; ++i) scratch.bins[i] = meta.primaryHistogram.bins[i];
        return;
    }
    // The caps run after scratch is filled, which may have overwritten the histogram in meta, so
    // they read this copy.
    LumaHistogram primary;
    for (int i = 0; i < 256; ++i) {
        const uint32_t p = meta.primaryHistogram.bins[i];
        const uint32_t s = meta.secondaryHistogram.bins[i];
        primary.bins[i] = p;
        scratch.bins[i] = s;
    }

    const bool zoomed = zoomWord >= kHighlightCapZoomWord;
    if (zoomed) {
        applyHighlightCap(primary, boost);
    } else {
        applyAlignCap(scratch, primary, boost);
    }
    if (trace != nullptr) {
        trace->highlight = zoomed;
        // Set even when the align cap left the ratio as it was.
        trace->align = !zoomed;
        trace->afterCamera = boost.ratio;
    }
}

}  // namespace lumivex
