#include "serve/frame_state.h"

#include <algorithm>

#include "session/engine_turn.h"
#include "session/picture_frames.h"

namespace lumivex::tool {
namespace {

void keepState(FrameState& state, const EngineSession& session) {
    const LutView lut = session.outputLut();
    std::copy(lut.begin(), lut.end(), state.lut.begin());
    state.headroom = session.context().headroom;
    state.baseScale = session.context().baseScale;
    state.boostGain = session.context().boostGain;
}

}  // namespace

FrameState runToFrame(ExploreSources& sources, const ExploreQuery& query) {
    const std::optional<ExploreSource> source = sources.at(query.source);
    if (!source) throw QueryFault{"parameter 'source': there is no source " + std::to_string(query.source)};
    FrameState state;
    state.title = source->name;
    if (source->kind == SourceKind::Picture) {
        if (query.frame && *query.frame != 0)
            throw QueryFault{"parameter 'frame': " + std::to_string(*query.frame) + " is beyond the last frame, 0"};
        state.picture = sources.picture(query.source);
        state.picturePath = source->path;
        std::vector<FrameListingRow> rows;
        const EngineTurn turn;
        const PictureRun run = runPictureFrames(state.picture->histogram, state.picture->histogram, query.settings, 1, &rows);
        keepState(state, *run.session);
        state.row = rows.back();
        state.limits = boostLimitsOf(buildMetadata(query.settings, state.picture->histogram, state.picture->histogram),
                                     run.last, *run.session);
        return state;
    }
    if (source->kind == SourceKind::Clip) {
        // As the video command runs a clip: every frame's histogram through
        // one context, the clock at 1 s plus the frame's presentation time,
        // with the settings asked for; the state kept is the one after the
        // frame asked for, the rows of the whole run go to the plot.
        const std::shared_ptr<const LoadedClip> clip = sources.clip(query.source);
        const size_t frame = query.frame.value_or(0);
        state.frames = clip->histograms.size();
        state.clip = true;
        if (frame >= state.frames)
            throw QueryFault{"parameter 'frame': " + std::to_string(frame) + " is beyond the last frame, " +
                             std::to_string(state.frames - 1)};
        const EngineTurn turn;
        EngineSession session;
        FrameListing listing(session);
        FrameCall call;
        call.brightnessRatio = query.settings.brightnessRatio;
        call.frameFlag = query.settings.frameFlag;
        for (size_t k = 0; k < state.frames; ++k) {
            call.timeMicros = kFirstFrameTime + clip->micros[k];
            call.metadata = buildMetadata(query.settings, clip->histograms[k], clip->histograms[k]);
            const FrameOutcome outcome = session.run(call);
            if (outcome.returnCode != 0)
                throw QueryFault{"the engine rejected frame " + std::to_string(k) +
                                 ": the ratio must not be zero and the flag must be 0 or 1"};
            state.rows.push_back(listing.row(k, static_cast<long>(k + 1), call.timeMicros, outcome));
            if (k == frame) {
                keepState(state, session);
                state.row = state.rows.back();
                state.limits = boostLimitsOf(call.metadata, outcome, session);
            }
        }
        return state;
    }
    state.recording = sources.recording(query.source);
    const LoadedRecording& recording = *state.recording;
    const size_t frame = query.frame.value_or(0);
    state.frames = recording.frames.size();
    if (frame >= recording.frames.size())
        throw QueryFault{"parameter 'frame': " + std::to_string(frame) + " is beyond the last frame, " +
                         std::to_string(recording.frames.size() - 1)};
    {
        // The frames before it at their time stamps, from the nearest
        // checkpoint at or before it, then the frame itself.
        const EngineTurn turn;
        EngineSession session;
        const size_t passed = std::min(frame / LoadedRecording::kCheckpointInterval, recording.checkpoints.size());
        if (passed > 0) recording.checkpoints[passed - 1].restore(session);
        FrameListing listing(session);
        for (size_t k = passed * LoadedRecording::kCheckpointInterval; k <= frame; ++k) {
            const ReplayFrame& f = recording.frames[k];
            const FrameOutcome outcome = session.run(f.call);
            const FrameListingRow row = listing.row(k, f.line, f.call.timeMicros, outcome);
            if (k == frame) {
                state.row = row;
                state.limits = boostLimitsOf(f.call.metadata, outcome, session);
            }
        }
        keepState(state, session);
    }
    if (recording.pictures[frame]) {
        state.picturePath = *recording.pictures[frame];
        state.picture = sources.pictureFile(state.picturePath);
    }
    return state;
}

}  // namespace lumivex::tool
