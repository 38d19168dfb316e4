// What the explore server offers: the pictures and recordings given on the
// command line, the built-in sample photographs, and pictures uploaded
// while it runs. Requests name them by index only; no path from a request
// ever reaches the file system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumivex.h"
#include "media/image.h"
#include "session/frame_listing.h"
#include "session/engine_turn.h"
#include "session/replay_input.h"
#include "support/tool_error.h"

namespace lumivex::tool {

enum class SourceKind { Picture, Recording, Clip };
enum class SourceOrigin { Given, Sample, Upload };

struct ExploreSource {
    std::string name;  // shown on the page
    std::filesystem::path path;
    SourceKind kind = SourceKind::Picture;
    SourceOrigin origin = SourceOrigin::Given;
};

// A picture ready for the engine and the page: its histogram (of the whole
// picture, as preview takes it) and the picture scaled to the interaction size.
struct LoadedPicture {
    uint32_t width = 0, height = 0;  // of the whole picture
    LumaHistogram histogram{};
    Image shown;                     // scaled to fit the interaction size
};

// A recording read whole: its frames, the picture each names (if any) and
// the listing of the whole run with the plot of it.
struct LoadedRecording {
    std::vector<ReplayFrame> frames;
    std::vector<std::optional<std::filesystem::path>> pictures;  // the primary histogram's picture, by frame
    std::vector<FrameListingRow> rows;                           // the whole run through one context
    // The stream before frames kCheckpointInterval, 2 x kCheckpointInterval,
    // ..., so that a frame is reached in fewer than that many frames.
    std::vector<EngineCheckpoint> checkpoints;
    static constexpr size_t kCheckpointInterval = 512;
};

// A video clip read once: each frame's histogram (of its 8-bit RGB, as the
// video command takes it) and presentation time.
struct LoadedClip {
    std::vector<LumaHistogram> histograms;
    std::vector<int64_t> micros;  // from the clip's start
    std::vector<int64_t> pts;     // in the stream's time base, as the reader gave them
    // Frame k x kSeekInterval is a point the decoder seeks back to, when
    // the times rise from frame to frame (so that a frame is known by its
    // time after a seek).
    bool seekable = false;
    static constexpr size_t kSeekInterval = 32;
};

// A clip's run through one context with one set of settings: every frame's
// row (for the plot) and the stream before frames interval, 2 x interval,
// ..., so that another frame with the same settings is reached from the
// nearest one. At most about 64 checkpoints, whatever the clip's length.
struct ClipRun {
    std::string settings;  // the settings it was run with (frame_state's key)
    size_t interval = 64;
    std::vector<FrameListingRow> rows;
    std::vector<EngineCheckpoint> checkpoints;
    static size_t intervalFor(size_t frames) { return std::max<size_t>(64, (frames + 63) / 64); }
};

// The built-in samples: the PNG and JPEG photographs of the sample folder
// (LUMIVEX_SAMPLE_IMAGES_DIR, else where the install script puts them),
// by name; one whose header cannot be read is left out with a warning.
std::vector<ExploreSource> sampleSources();

// A message with `name` (what the page shows) in place of the server's
// `path`, and the files of its folder by their names within it: no path of
// the server goes into an answer to a page.
std::string withoutPath(const std::string& message, const std::filesystem::path& path, const std::string& name);

// What `read` gives; a ToolError it throws comes out told withoutPath.
template <class Read>
auto readNamed(const std::filesystem::path& path, const std::string& name, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const ToolError& e) {
        throw ToolError(withoutPath(e.what(), path, name));
    }
}

// A file given on the command line: a recording when it ends in .jsonl, a
// picture when it begins as a PNG or JPEG does, else a video clip.
ExploreSource givenSource(const std::filesystem::path& path);

// The interaction size: the longest side of the picture the page shows.
inline constexpr uint32_t kInteractionSide = 800;

class ExploreSources {
public:
    explicit ExploreSources(std::vector<ExploreSource> sources);

    // Adds one; its index.
    size_t add(ExploreSource source);
    std::optional<ExploreSource> at(size_t index) const;
    std::vector<ExploreSource> all() const;

    // Read once and kept; throws ToolError when the file cannot be read.
    std::shared_ptr<const LoadedPicture> picture(size_t index);
    std::shared_ptr<const LoadedRecording> recording(size_t index);
    std::shared_ptr<const LoadedClip> clip(size_t index);
    // Frame `frame` of a clip, at the interaction size or whole. The frame
    // asked for last is kept; another is decoded on from there, or from the
    // nearest seek point at or before it when that is closer (from the start
    // for a clip without them).
    Image clipFrame(size_t index, size_t frame, bool fullSize);
    // Frames decoded so far for clipFrame, of all clips: the work it did.
    size_t decodedFrames() const;
    // The latest run of a clip, if it was with these settings; keeps one.
    std::shared_ptr<const ClipRun> clipRun(size_t index, const std::string& settings);
    void keepClipRun(size_t index, std::shared_ptr<const ClipRun> run);
    // A picture file of a recording, by path (kept like the sources).
    std::shared_ptr<const LoadedPicture> pictureFile(const std::filesystem::path& path);

private:
    mutable std::mutex lock_;
    std::vector<ExploreSource> sources_;
    mutable std::mutex loadLock_;  // one load at a time; the caches below are behind it
    std::map<std::string, std::shared_ptr<const LoadedPicture>> pictures_;
    std::map<size_t, std::shared_ptr<const LoadedRecording>> recordings_;
    std::map<size_t, std::shared_ptr<const LoadedClip>> clips_;
    struct ClipCursor;
    std::map<size_t, std::shared_ptr<ClipCursor>> cursors_;
    size_t decodedFrames_ = 0;
    std::map<size_t, std::shared_ptr<const ClipRun>> runs_;
};

}  // namespace lumivex::tool
