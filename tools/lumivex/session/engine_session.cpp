#include "session/engine_session.h"

#include <cstdio>
#include <cstring>

#include "engine/process_state.h"
#include "platform/scripted_clock.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

constexpr const char* kRecalculateLine = "=====reCalculate Lut";
constexpr const char* kStatusFormat = "======== frame status %d";

bool sameLuts(const ItmContext& context) {
    return std::memcmp(context.outputLut, context.targetLut, sizeof context.outputLut) == 0;
}

}  // namespace

EngineSession::EngineSession(int32_t initParam) : context_(std::make_unique<ItmContext>()) {
    // make_unique value-initialises: every byte is zero, lastFrameTime too.
    initItm(context_.get(), initParam);
    takeEngineLog();  // the banner belongs to no frame
}

// The one place where the tool reads the engine's process-wide values.
float EngineSession::rampedMaxRatio() const { return lumivex::gProcessState.rampedMaxRatio; }

FrameOutcome EngineSession::run(const FrameCall& call) {
    FrameOutcome outcome;
    const int64_t previous = context_->lastFrameTime;
    setScriptedClock(call.timeMicros);
    outcome.returnCode = inverseToneMapping(context_.get(), &call.metadata, call.frameFlag, call.brightnessRatio);
    outcome.log = takeEngineLog();
    outcome.boostRatio = context_->boostRatio;
    outcome.headroom = context_->headroom;
    if (outcome.returnCode != 0) return outcome;

    bool sawStatus = false;
    for (const EngineLogLine& line : outcome.log) {
        if (line.text == kRecalculateLine) outcome.recalculated = true;
        int status = 0;
        char tail = 0;
        if (std::sscanf(line.text.c_str(), "======== frame status %d%c", &status, &tail) == 1) {
            outcome.frameStatus = status;
            sawStatus = true;
        }
    }
    if (!sawStatus) throw ToolError(std::string("the engine's trace has no line \"") + kStatusFormat + "\"");

    // Unsigned difference: the engine forms the gap in wrapping 64-bit arithmetic.
    const auto gap = static_cast<int64_t>(static_cast<uint64_t>(call.timeMicros) - static_cast<uint64_t>(previous));
    outcome.immediate = gap >= kImmediateGapMicros || outcome.frameStatus == 1;

    if (outcome.immediate && !outcome.recalculated)
        outcome.disagreement = "immediate by the rule but the engine did not recalculate";
    else if (outcome.immediate && !sameLuts(*context_))
        outcome.disagreement = "immediate by the rule but outputLut differs from targetLut";
    return outcome;
}

}  // namespace lumivex::tool
