// inverseToneMapping: the per-frame driver. Checks the call, publishes the
// frame's mode and gamut, decides whether and how to recalculate, ramps the
// video maximum ratio and takes one smoothing step of the output LUT. It is
// the one place that reads and writes the process-wide values while a frame
// runs; the layers below get what they need as parameters. One body serves
// the exported entry and the reported one (engine/frame_report.h); the
// exported one is compiled without a report, so filling one costs it nothing.
#include <cstdint>

#include "common/metadata_fields.h"
#include "common/tuning.h"
#include "engine/call_lock.h"
#include "engine/frame_decision.h"
#include "engine/frame_report.h"
#include "engine/kernel_choice.h"
#include "engine/max_ratio_ramp.h"
#include "engine/process_state.h"
#include "engine/recalculation.h"
#include "lumivex.h"
#include "lut/gamut_matrices.h"
#include "platform/engine_log.h"
#include "platform/wall_clock.h"

namespace {

// The smoothing step a recalculation's build takes, and the frame's own.
constexpr int kBuildAndFrameSteps = 2;

}  // namespace

namespace lumivex {
namespace {

// One smoothing step of the output toward the target, for a frame that does
// not recalculate.
void stepOutputLut(const EngineKernels& kernels, ItmContext& ctx) {
    kernels.lut.blend(ctx.targetLut, ctx.outputLut, kLutEntries, 1);
}

// `report` is null exactly when kReported is false.
template <bool kReported>
int32_t runFrame(ItmContext* context, const FrameMetadata* metadata, uint32_t frameFlag, float brightnessRatio,
                 FrameReport* report) {
    const CallLock lock;
    if constexpr (kReported) *report = FrameReport{};
    // The spaces around the comma and at the end are part of the line (DriverTrace.VideoFrame).
    LUMIVEX_LOG(kLogDebug, "============ begin %d , %f ", static_cast<int>(frameFlag),
                static_cast<double>(brightnessRatio));
    if (context == nullptr || metadata == nullptr || brightnessRatio == 0.0f || frameFlag >= 2u) {
        LUMIVEX_LOG(kLogError, "input parameter exception");
        if constexpr (kReported) {
            report->returnCode = -1;
            report->rampedMaxRatio = gProcessState.rampedMaxRatio;
        }
        return -1;
    }
    ItmContext& ctx = *context;
    const FrameMetadata& meta = *metadata;
    ProcessState& process = gProcessState;

    process.modeTag = modeTagOf(meta);
    LUMIVEX_LOG(kLogDebug, "=====video mode id: %x", static_cast<unsigned>(process.modeTag));
    const FrameInputs in = readFrameInputs(meta, process.modeTag, brightnessRatio);

    const uint32_t gamutWord = gamutWordOf(meta);
    process.inGamut = static_cast<int32_t>((gamutWord >> 8) & 0xFFu);
    process.outGamut = static_cast<int32_t>(gamutWord & 0xFFu);
    LUMIVEX_LOG(kLogDebug, "=====in Color Gamut: %d", static_cast<int>(process.inGamut));
    LUMIVEX_LOG(kLogDebug, "=====out Color Gamut: %d", static_cast<int>(process.outGamut));

    const float headroom = frameHeadroom(in.adjustedRatio);
    const RecalcDecision decision =
        decideRecalculation(process.modeTag, ctx.framesSinceRecalc, ctx.headroom, headroom, in, ctx.sceneKey);
    if (decision.takeSceneKey()) ctx.sceneKey = in.sceneByte;
    if (decision.due()) ctx.framesSinceRecalc = 0;

    const int64_t now = wallClockMicros();
    const int64_t gap = timeGapMicros(now, ctx.lastFrameTime);
    if constexpr (kReported) {
        report->reasons = decision.fired;
        if (ctx.lastFrameTime == 0) report->reasons |= kReasonFirstFrame;
        if (gap >= kPauseMicros) report->reasons |= kReasonPause;
        if (in.status == kStatusApplyAtOnce) report->reasons |= kReasonAtOnceStatus;
    }
    ctx.lastFrameTime = now;
    const bool immediate = appliesAtOnce(gap, in.status);
    bool recalc = decision.due() || immediate;

    LUMIVEX_LOG(kLogDebug, "======== frame status %d", static_cast<int>(in.status));
    if (in.status == kStatusThermalEscape) LUMIVEX_LOG(kLogInfo, "Thermal escape");

    const float maxRatio = frameMaxRatio(videoMaxRatioOf(meta));
    if constexpr (kReported) {
        report->maxRatio = maxRatio;
        report->rampApplies = process.modeTag == LUMIVEX_MODE_VIDEO && maxRatio >= 1.0f;
    }
    if (process.modeTag == LUMIVEX_MODE_VIDEO && maxRatio >= 1.0f) {
        LUMIVEX_LOG(kLogDebug, "===== metadata Max ratio: %f", static_cast<double>(maxRatio));
        const RampStep step = stepMaxRatioRamp({process.rampStart, process.rampedMaxRatio}, maxRatio);
        process.rampStart = step.next.start;
        process.rampedMaxRatio = step.next.ramped;
        if (step.moved) {
            LUMIVEX_LOG(kLogDebug, "===== update Max ratio: %f", static_cast<double>(process.rampedMaxRatio));
            recalc = true;
            if constexpr (kReported) report->reasons |= kReasonRamp;
        }
    }

    // A gradual recalculation takes its own smoothing step and this frame's
    // in one pass over the tables; an immediate one leaves outputLut equal to
    // targetLut, which a step from a code to itself keeps.
    const EngineKernels& kernels = engineKernels();
    if (recalc) {
        const RecalcInputs inputs{headroom,
                                  maxRatio,
                                  in.status,
                                  immediate,
                                  kBuildAndFrameSteps,
                                  process.modeTag,
                                  process.rampedMaxRatio,
                                  gridLumaTablesOf(process),
                                  gamutMatrixFor(process.inGamut, process.outGamut),
                                  &kernels};
        recalculate(ctx, meta, inputs, report);
    } else {
        stepOutputLut(kernels, ctx);
    }
    // The boost and headroom line, double space included (DriverTrace.VideoFrame).
    LUMIVEX_LOG(kLogDebug, "=====111000  err: %f, %f", static_cast<double>(ctx.boostRatio),
                static_cast<double>(ctx.headroom));
    ctx.framesSinceRecalc = ctx.framesSinceRecalc + 1;
    if constexpr (kReported) {
        report->frameStatus = in.status;
        report->recalculated = recalc;
        report->immediate = immediate;
        report->headroom = ctx.headroom;
        report->baseScale = ctx.baseScale;
        report->boostGain = ctx.boostGain;
        report->boostRatio = ctx.boostRatio;
        report->rampedMaxRatio = process.rampedMaxRatio;
    }
    return 0;
}

}  // namespace

int32_t reportedInverseToneMapping(ItmContext* context, const FrameMetadata* metadata, uint32_t frameFlag,
                                   float brightnessRatio, FrameReport* report) {
    if (report == nullptr) return inverseToneMapping(context, metadata, frameFlag, brightnessRatio);
    return runFrame<true>(context, metadata, frameFlag, brightnessRatio, report);
}

}  // namespace lumivex

extern "C" int32_t inverseToneMapping(ItmContext* context, const FrameMetadata* metadata,
                                      uint32_t frameFlag, float brightnessRatio) {
    return lumivex::runFrame<false>(context, metadata, frameFlag, brightnessRatio, nullptr);
}
