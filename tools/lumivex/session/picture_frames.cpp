#include "session/picture_frames.h"

#include <optional>

#include "support/number_text.h"
#include "support/tool_error.h"

namespace lumivex::tool {

PictureRun runPictureFrames(const LumaHistogram& primary, const LumaHistogram& secondary,
                            const FrameSettings& settings, int frames, std::vector<FrameListingRow>* rows) {
    if (const auto fault = checkSettings(settings)) throw ToolError("--" + fault->field + ": " + fault->message);
    FrameCall call;
    call.brightnessRatio = settings.brightnessRatio;
    call.frameFlag = settings.frameFlag;
    call.metadata = buildMetadata(settings, primary, secondary);
    PictureRun run{std::make_unique<EngineSession>(), {}};
    std::optional<FrameListing> listing;
    if (rows != nullptr) listing.emplace(*run.session);
    for (int k = 0; k < frames; ++k) {
        call.timeMicros = kFirstFrameTime + k * kFrameInterval;
        run.last = run.session->run(call);
        if (listing) rows->push_back(listing->row(static_cast<size_t>(k), k + 1, call, run.last));
        if (run.last.returnCode != 0)
            throw ToolError("the engine rejected the frame (return code " + std::to_string(run.last.returnCode) +
                            "): the ratio must not be zero and the flag must be 0 or 1");
    }
    return run;
}

std::string describeOutcome(const FrameOutcome& outcome) {
    return "rc " + std::to_string(outcome.returnCode) + (outcome.recalculated ? ", recalculated" : "") +
           (outcome.immediate ? ", immediate" : "") + ", boostRatio " + floatText(outcome.boostRatio) +
           ", headroom " + floatText(outcome.headroom);
}

}  // namespace lumivex::tool
