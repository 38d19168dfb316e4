#include "engine/recalculation.h"

#include <cmath>

#include "common/boost_gain.h"
#include "platform/engine_log.h"
#include "stats/frame_statistics.h"
#include "stats/gain_update.h"

namespace lumivex {
namespace {

constexpr double kGammaExponent = 0.45454545454545453;

}  // namespace

void recalculate(ItmContext& ctx, const FrameMetadata& meta, const RecalcInputs& in) {
    // Spelled as the trace has it (DriverTrace.VideoFrame).
    LUMIVEX_LOG(kLogDebug, "=====reCalculate Lut");
    ctx.headroom = in.headroom;
    float boost = std::fmin(in.headroom, 8.0f);
    ctx.boostRatio = boost;
    ctx.boostGain = static_cast<float>(std::pow(static_cast<double>(boost), kGammaExponent) - 1.0);
    ctx.baseScale = static_cast<float>(std::pow(static_cast<double>(in.headroom), -kGammaExponent));
    if (in.status == 0) {
        ctx.boostRatio = 1.0f;
        ctx.boostGain = 0.0f;
        boost = 1.0f;
    }
    if (in.modeTag == LUMIVEX_MODE_VIDEO && in.maxRatio >= 1.0f && boost > in.rampedMaxRatio) {
        ctx.boostRatio = in.rampedMaxRatio;
        ctx.boostGain = boostGainFor(in.rampedMaxRatio);
    }

    // Filled by the intake whenever the gain update reads it.
    LumaHistogram scratch;
    BoostFields capped{ctx.boostRatio, ctx.boostGain};
    ingestFrameStatistics(meta, in.modeTag, scratch, capped);
    ctx.boostRatio = capped.ratio;
    ctx.boostGain = capped.gain;

    updateGains(ctx, scratch, in.immediate ? 1u : 0u, in.smoothingSteps, in.grid, in.matrix, *in.kernels);
}

}  // namespace lumivex
