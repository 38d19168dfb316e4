#include "video/engine_pass.h"

#include <cmath>
#include <string>

#include "session/picture_frames.h"
#include "session/settings_track.h"
#include "support/number_text.h"
#include "support/tool_error.h"

namespace lumivex::tool {

size_t runEnginePass(const VideoRequest& request, VideoReader& source, EngineSession& session,
                     const std::optional<LumaHistogram>& secondary, uint32_t threads, Progress& progress,
                     const EngineFrameSink& onFrame) {
    std::optional<SettingsTrack> track;
    if (request.track) track.emplace(*request.track, request.settings);
    FrameCall call;
    FrameDecoding decoded(source, threads);
    size_t count = 0;
    for (DecodedFrame* frame; (frame = decoded.next()) != nullptr; decoded.release(), ++count) {
        const FrameSettings& settings = track ? track->at(frame->micros) : request.settings;
        if (track) {
            if (const auto warning = gamutWarning(settings)) warnOnce("gamut", *warning);
            // The HDR rendition needs the panel's peak, SDR white / ratio.
            if (request.hdr && !(std::isfinite(settings.brightnessRatio) && settings.brightnessRatio > 0))
                throw ToolError("--ratio-track: " + request.track->string() + ": the ratio at " +
                                doubleText(static_cast<double>(frame->micros) / 1e6) + " s, " +
                                doubleText(settings.brightnessRatio) +
                                ", is not a positive, finite number, which --hdr needs");
        }
        const LumaHistogram& primary = frame->histogram;
        call.timeMicros = kFirstFrameTime + frame->micros;
        call.brightnessRatio = settings.brightnessRatio;
        call.frameFlag = settings.frameFlag;
        call.metadata = buildMetadata(settings, primary, secondary.value_or(primary));
        const FrameOutcome outcome = session.run(call);
        if (outcome.returnCode != 0)
            throw ToolError("the engine rejected frame " + std::to_string(count) +
                            ": the ratio must not be zero and the flag must be 0 or 1");
        onFrame(count, *frame, settings, outcome, call);
        progress.advance();
    }
    return count;
}

}  // namespace lumivex::tool
