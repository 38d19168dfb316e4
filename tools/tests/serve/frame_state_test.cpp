// The engine's state at a frame of a clip, reached from a checkpoint of an
// earlier run with the same settings, against the state of a run from
// frame 0: the same, byte for byte.
#include "serve/frame_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "media/colour_tags.h"
#include "media/video_writer.h"
#include "testing/test_clips.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// Frames of two brightnesses by turns, changing every 7 frames, with a
// pause of 0.6 s before frame 150 (time base 1/30 s).
void writeClip(const fs::path& path, int frames) {
    writeFfv1Clip(
        path, 32, 24, frames, [](int k, int s) { return std::min(255, s * (k / 7 % 2 + 1) / 2 + k % 5); },
        [](int k) { return int64_t{k < 150 ? k : k + 18}; });
}

ExploreQuery clipQuery(size_t frame, float ratio) {
    ExploreQuery query;
    query.source = 0;
    query.frame = frame;
    query.settings.brightnessRatio = ratio;
    query.settings.status = 3;
    return query;
}

void expectSameState(const FrameState& resumed, const FrameState& fromStart) {
    EXPECT_TRUE(resumed.context == fromStart.context) << "the engine's context differs";
    EXPECT_EQ(resumed.context.size(), sizeof(ItmContext));
    EXPECT_EQ(std::memcmp(resumed.lut.data(), fromStart.lut.data(), sizeof resumed.lut), 0);
    EXPECT_EQ(resumed.headroom, fromStart.headroom);
    EXPECT_EQ(resumed.baseScale, fromStart.baseScale);
    EXPECT_EQ(resumed.boostGain, fromStart.boostGain);
    EXPECT_EQ(resumed.row.frame, fromStart.row.frame);
    EXPECT_EQ(resumed.row.checksum, fromStart.row.checksum);
    EXPECT_EQ(resumed.row.lutChange, fromStart.row.lutChange);
    ASSERT_EQ(resumed.limits.size(), fromStart.limits.size());
    for (size_t k = 0; k < resumed.limits.size(); ++k) {
        EXPECT_EQ(resumed.limits[k].name, fromStart.limits[k].name);
        EXPECT_EQ(resumed.limits[k].ratio, fromStart.limits[k].ratio);
    }
    ASSERT_EQ(resumed.rows.size(), fromStart.rows.size());
}

TEST(FrameState, AClipFrameFromACheckpointIsTheStateFromFrameZero) {
    TempDir work;
    constexpr int kFrames = 300;  // checkpoints every 64 frames
    writeClip(work / "clip.mkv", kFrames);
    const std::vector<ExploreSource> listed{{"clip.mkv", work / "clip.mkv", SourceKind::Clip, SourceOrigin::Given}};
    ExploreSources kept(listed);
    runToFrame(kept, clipQuery(0, 0.4f));  // the run with these settings, kept with its checkpoints
    for (const size_t frame : {299, 64, 63, 200, 150, 149, 128, 1, 0}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ExploreSources fresh(listed);
        const FrameState fromStart = runToFrame(fresh, clipQuery(frame, 0.4f));
        const FrameState resumed = runToFrame(kept, clipQuery(frame, 0.4f));
        expectSameState(resumed, fromStart);
        EXPECT_EQ(resumed.row.frame, frame);
    }
    // Other settings are a run of their own, then kept in its place.
    for (const float ratio : {0.25f, 0.4f}) {
        SCOPED_TRACE(ratio);
        ExploreSources fresh(listed);
        expectSameState(runToFrame(kept, clipQuery(230, ratio)), runToFrame(fresh, clipQuery(230, ratio)));
    }
}

}  // namespace
}  // namespace lumivex::tool::test
