// One stream through the real engine: a zero-filled context set up by
// initItm, then one inverseToneMapping call per frame with the scripted clock
// at the frame's time stamp.
//
// What a frame did:
//  - recalculated: the engine logged "=====reCalculate Lut" during the call.
//  - immediate: the engine's rule, 501,000 us or more since the previous
//    accepted frame (the context's lastFrameTime before the call) or frame
//    status 1 (the status the engine logs in "======== frame status %d").
// Each is checked against what can be observed: an immediate frame must be
// recalculated and end with outputLut equal to targetLut. A frame where they
// disagree carries a note.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumivex.h"
#include "lut/lut_table.h"
#include "session/engine_log.h"

namespace lumivex::tool {

inline constexpr int64_t kImmediateGapMicros = 501000;

struct FrameCall {
    int64_t timeMicros = 0;
    float brightnessRatio = 0.5f;
    uint32_t frameFlag = 0;
    FrameMetadata metadata{};
};

struct FrameOutcome {
    int32_t returnCode = 0;
    bool recalculated = false;
    bool immediate = false;
    int frameStatus = 0;  // as the engine logged it
    float boostRatio = 0;
    float headroom = 0;
    std::vector<EngineLogLine> log;
    std::string disagreement;  // empty when the rule and the observation agree
};

class EngineSession {
public:
    explicit EngineSession(int32_t initParam = 0);

    FrameOutcome run(const FrameCall& call);

    const ItmContext& context() const { return *context_; }
    // Replaces the context with a copy of one taken from a session earlier
    // (an explore checkpoint); the next frame goes on from it.
    void restoreContext(const ItmContext& context) { *context_ = context; }
    LutView outputLut() const { return LutView(context_->outputLut, kEntries); }
    LutView targetLut() const { return LutView(context_->targetLut, kEntries); }
    // The engine's video maximum-ratio ramp, a process-wide value (the same
    // for every session): the cap it has ramped to by the latest call.
    float rampedMaxRatio() const;

private:
    std::unique_ptr<ItmContext> context_;
};

}  // namespace lumivex::tool
