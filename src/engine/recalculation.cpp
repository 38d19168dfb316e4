#include "engine/recalculation.h"

#include <cmath>

#include "common/boost_gain.h"
#include "common/tuning.h"
#include "curve/curve_params.h"
#include "platform/engine_log.h"
#include "stats/frame_statistics.h"
#include "stats/gain_update.h"

namespace lumivex {
namespace {

constexpr double kGammaExponent = 0.45454545454545453;

void addStep(FrameReport& report, BoostCap cap, float before, float after) {
    report.steps[report.stepCount++] = BoostStep{cap, before, after};
    if (after < before) report.heldBy = cap;
}

// The caps of the statistics intake, as its trace tells them.
void addIntakeSteps(FrameReport& report, const CapTrace& trace, float before) {
    if (trace.logistic) {
        addStep(report, BoostCap::kLogistic, before, trace.afterLogistic);
        before = trace.afterLogistic;
    }
    if (trace.highlight) addStep(report, BoostCap::kHighlight, before, trace.afterCamera);
    if (trace.align) addStep(report, BoostCap::kAlign, before, trace.afterCamera);
}

// The curve the gain update estimated from the same inputs: the scratch
// histogram and the gain it left.
void addCurve(FrameReport& report, const ItmContext& ctx, const LumaHistogram& scratch, float beforeUpdate,
              const GainPathKernels& paths) {
    addStep(report, BoostCap::kContent, beforeUpdate, ctx.boostRatio);
    report.curvePath = beforeUpdate > kCurveGate;
    if (report.curvePath)
        estimateCurveParams(report.curve, scratch, ctx.boostGain, meanLumaOf(scratch), paths.curve.splitSearch);
}

}  // namespace

void recalculate(ItmContext& ctx, const FrameMetadata& meta, const RecalcInputs& in, FrameReport* report) {
    // Spelled as the trace has it (DriverTrace.VideoFrame).
    LUMIVEX_LOG(kLogDebug, "=====reCalculate Lut");
    ctx.headroom = in.headroom;
    float boost = std::fmin(in.headroom, kMaxBoostRatio);
    if (report != nullptr) addStep(*report, BoostCap::kMaxBoost, in.headroom, boost);
    ctx.boostRatio = boost;
    ctx.boostGain = static_cast<float>(std::pow(static_cast<double>(boost), kGammaExponent) - 1.0);
    ctx.baseScale = static_cast<float>(std::pow(static_cast<double>(in.headroom), -kGammaExponent));
    if (in.status == kStatusNoBoost) {
        if (report != nullptr) addStep(*report, BoostCap::kNoBoostStatus, boost, 1.0f);
        ctx.boostRatio = 1.0f;
        ctx.boostGain = 0.0f;
        boost = 1.0f;
    }
    if (in.modeTag == LUMIVEX_MODE_VIDEO && in.maxRatio >= 1.0f && boost > in.rampedMaxRatio) {
        if (report != nullptr) addStep(*report, BoostCap::kRamp, boost, in.rampedMaxRatio);
        ctx.boostRatio = in.rampedMaxRatio;
        ctx.boostGain = boostGainFor(in.rampedMaxRatio);
    }

    // Filled by the intake whenever the gain update reads it.
    LumaHistogram scratch;
    BoostFields capped{ctx.boostRatio, ctx.boostGain};
    CapTrace trace;
    ingestFrameStatistics(meta, in.modeTag, scratch, capped, report != nullptr ? &trace : nullptr);
    if (report != nullptr) addIntakeSteps(*report, trace, ctx.boostRatio);
    ctx.boostRatio = capped.ratio;
    ctx.boostGain = capped.gain;

    const float beforeUpdate = ctx.boostRatio;
    updateGains(ctx, scratch, in.immediate, in.smoothingSteps, in.grid, in.matrix, in.kernels->lut,
                in.kernels->gainPaths);
    if (report != nullptr) addCurve(*report, ctx, scratch, beforeUpdate, in.kernels->gainPaths);
}

}  // namespace lumivex
