#include "serve/explore_sources.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "media/picture_reader.h"
#include "media/picture_scaling.h"
#include "media/png_io.h"
#include "media/video_reader.h"
#include "session/engine_session.h"
#include "session/engine_turn.h"
#include "session/histogram_from_image.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace fs = std::filesystem;

namespace {

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

std::string withoutPath(const std::string& message, const fs::path& path, const std::string& name) {
    std::string text = message;
    replaceAll(text, path.string(), name);
    replaceAll(text, path.lexically_normal().string(), name);
    // Files beside it (the pictures a recording names) by their names within its folder.
    const std::string folder = path.parent_path().string();
    if (!folder.empty() && folder != "/") replaceAll(text, folder + "/", "");
    return text;
}

std::vector<ExploreSource> sampleSources() {
    const char* configured = std::getenv("LUMIVEX_SAMPLE_IMAGES_DIR");
    const fs::path folder = configured != nullptr && *configured != '\0' ? configured
                                                                        : "/usr/local/share/lumivex/sample-images";
    std::vector<ExploreSource> samples;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file(error) || (extension != ".png" && extension != ".jpg")) continue;
        const std::string name = entry.path().filename().string();
        // Its header read, so that a sample which cannot be opened is not
        // offered; what the reader warns about is said when it is read whole.
        try {
            const WarningSink kept = setWarningSink([](const std::string&) {});
            try {
                openPicture(entry.path());
            } catch (...) {
                setWarningSink(kept);
                throw;
            }
            setWarningSink(kept);
        } catch (const ToolError& e) {
            warnOnce("sample " + name, "the sample " + withoutPath(e.what(), entry.path(), name) + "; left out");
            continue;
        }
        samples.push_back({name, entry.path(), SourceKind::Picture, SourceOrigin::Sample});
    }
    std::sort(samples.begin(), samples.end(),
              [](const ExploreSource& a, const ExploreSource& b) { return a.name < b.name; });
    return samples;
}

ExploreSource givenSource(const fs::path& path) {
    SourceKind kind = SourceKind::Clip;
    if (path.extension() == ".jsonl") {
        kind = SourceKind::Recording;
    } else {
        unsigned char start[8] = {};
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(start), sizeof start);
        const bool jpeg = in.gcount() >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
        if (jpeg || looksLikePng(start, static_cast<size_t>(in.gcount()))) kind = SourceKind::Picture;
    }
    return {path.filename().string(), path, kind, SourceOrigin::Given};
}

ExploreSources::ExploreSources(std::vector<ExploreSource> sources) : sources_(std::move(sources)) {}

size_t ExploreSources::add(ExploreSource source) {
    const std::lock_guard hold(lock_);
    sources_.push_back(std::move(source));
    return sources_.size() - 1;
}

std::optional<ExploreSource> ExploreSources::at(size_t index) const {
    const std::lock_guard hold(lock_);
    if (index >= sources_.size()) return std::nullopt;
    return sources_[index];
}

std::vector<ExploreSource> ExploreSources::all() const {
    const std::lock_guard hold(lock_);
    return sources_;
}

namespace {

LoadedPicture loadPicture(const fs::path& path) {
    const Image whole = readPicture(path);
    LoadedPicture loaded;
    loaded.width = whole.width;
    loaded.height = whole.height;
    // Row by row, as preview takes the histogram.
    const size_t rowSamples = static_cast<size_t>(whole.width) * 3;
    for (uint32_t y = 0; y < whole.height; ++y)
        addRowToHistogram(loaded.histogram, whole.samples.data() + y * rowSamples, whole.width, whole.maxValue);
    loaded.shown = scaleToFit(whole, kInteractionSide);
    return loaded;
}

LoadedRecording loadRecording(const fs::path& path) {
    LoadedRecording loaded;
    loaded.frames = readReplayFile(path);
    // The picture each frame's primary histogram names, for the page to show.
    std::ifstream in(path);
    std::string text;
    long line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        const nlohmann::json object = parseJsonLine(text, path.string(), line);
        std::optional<fs::path> picture;
        if (const auto found = object.find("histogram"); found != object.end() && found->is_string()) {
            fs::path named = found->get<std::string>();
            if (named.is_relative()) named = path.parent_path() / named;
            picture = named.lexically_normal();
        }
        loaded.pictures.push_back(picture);
    }
    if (loaded.pictures.size() != loaded.frames.size())
        throw ToolError(path.string() + ": changed while it was being read");

    const EngineTurn turn;
    EngineSession session;
    FrameListing listing(session);
    for (size_t k = 0; k < loaded.frames.size(); ++k) {
        if (k > 0 && k % LoadedRecording::kCheckpointInterval == 0) loaded.checkpoints.emplace_back(session);
        const ReplayFrame& frame = loaded.frames[k];
        const FrameOutcome outcome = session.run(frame.call);
        loaded.rows.push_back(listing.row(k, frame.line, frame.call, outcome));
    }
    return loaded;
}

LoadedClip loadClip(const fs::path& path) {
    VideoReader reader(path);
    LoadedClip loaded;
    std::vector<uint16_t> rgb;
    int64_t micros = 0, pts = 0;
    while (reader.next(rgb, micros, pts)) {
        LumaHistogram histogram{};
        addRowToHistogram(histogram, rgb.data(), reader.width() * reader.height(), 255);
        loaded.histograms.push_back(histogram);
        loaded.micros.push_back(micros);
        loaded.pts.push_back(pts);
    }
    if (loaded.histograms.empty()) throw ToolError(path.string() + ": the clip has no frames");
    loaded.seekable = std::adjacent_find(loaded.pts.begin(), loaded.pts.end(),
                                         [](int64_t a, int64_t b) { return b <= a; }) == loaded.pts.end();
    return loaded;
}

}  // namespace

// An open clip, where it is, and the frame it gave last.
struct ExploreSources::ClipCursor {
    std::unique_ptr<VideoReader> reader;
    size_t next = 0;  // index of the frame next() gives
    Image last;       // frame next - 1, when next > 0
};

std::shared_ptr<const LoadedClip> ExploreSources::clip(size_t index) {
    const std::optional<ExploreSource> source = at(index);
    if (!source || source->kind != SourceKind::Clip) throw ToolError("no clip " + std::to_string(index));
    const std::lock_guard hold(loadLock_);
    auto found = clips_.find(index);
    if (found == clips_.end())
        found = clips_
                    .emplace(index, std::make_shared<const LoadedClip>(
                                        readNamed(source->path, source->name, [&] { return loadClip(source->path); })))
                    .first;
    return found->second;
}

Image ExploreSources::clipFrame(size_t index, size_t frame, bool fullSize) {
    const std::shared_ptr<const LoadedClip> loaded = clip(index);
    const std::optional<ExploreSource> source = at(index);
    if (frame >= loaded->pts.size()) throw ToolError(source->name + ": the clip has no frame " + std::to_string(frame));
    const std::lock_guard hold(loadLock_);
    std::shared_ptr<ClipCursor>& cursor = cursors_[index];
    const auto decode = [&] {
        const auto open = [&] {
            cursor = std::make_shared<ClipCursor>();
            cursor->reader = std::make_unique<VideoReader>(source->path);
        };
        if (cursor && cursor->next == frame + 1) return;  // the frame given last
        if (!cursor) open();
        // Back to the seek point at or before the frame when the frame is
        // behind the cursor or that point is ahead of it; the frame is
        // then told by its time.
        const size_t point = frame / LoadedClip::kSeekInterval * LoadedClip::kSeekInterval;
        if (cursor->next > frame || (loaded->seekable && point > cursor->next)) {
            if (loaded->seekable && point > 0 && cursor->reader->seekBefore(loaded->pts[point]))
                cursor->next = std::string::npos;  // not known until a frame's time says it
            else if (cursor->next > frame)
                open();
        }
        Image picture = Image::blank(cursor->reader->width(), cursor->reader->height(), 255);
        int64_t micros = 0, pts = 0;
        while (cursor->next != frame + 1) {
            if (!cursor->reader->next(picture.samples, micros, pts))
                throw ToolError(source->name + ": the clip ended before frame " + std::to_string(frame));
            ++decodedFrames_;
            if (cursor->next != std::string::npos) {
                ++cursor->next;
            } else if (pts == loaded->pts[frame]) {
                cursor->next = frame + 1;
            } else if (pts > loaded->pts[frame]) {
                open();  // the seek landed past the frame: from the start instead
            }
        }
        cursor->last = std::move(picture);
    };
    try {
        readNamed(source->path, source->name, decode);
    } catch (...) {
        cursor.reset();  // where it stopped and the frame it keeps no longer agree
        throw;
    }
    return fullSize ? cursor->last : scaleToFit(cursor->last, kInteractionSide);
}

size_t ExploreSources::decodedFrames() const {
    const std::lock_guard hold(loadLock_);
    return decodedFrames_;
}

std::shared_ptr<const ClipRun> ExploreSources::clipRun(size_t index, const std::string& settings) {
    const std::lock_guard hold(lock_);
    const auto found = runs_.find(index);
    if (found == runs_.end() || found->second->settings != settings) return nullptr;
    return found->second;
}

void ExploreSources::keepClipRun(size_t index, std::shared_ptr<const ClipRun> run) {
    const std::lock_guard hold(lock_);
    runs_[index] = std::move(run);
}

std::shared_ptr<const LoadedPicture> ExploreSources::pictureFile(const fs::path& path) {
    const std::lock_guard hold(loadLock_);
    const std::string key = path.lexically_normal().string();
    auto found = pictures_.find(key);
    if (found == pictures_.end())
        found = pictures_
                    .emplace(key, std::make_shared<const LoadedPicture>(readNamed(
                                      path, path.filename().string(), [&] { return loadPicture(path); })))
                    .first;
    return found->second;
}

std::shared_ptr<const LoadedPicture> ExploreSources::picture(size_t index) {
    const std::optional<ExploreSource> source = at(index);
    if (!source || source->kind != SourceKind::Picture) throw ToolError("no picture " + std::to_string(index));
    return pictureFile(source->path);
}

std::shared_ptr<const LoadedRecording> ExploreSources::recording(size_t index) {
    const std::optional<ExploreSource> source = at(index);
    if (!source || source->kind != SourceKind::Recording) throw ToolError("no recording " + std::to_string(index));
    const std::lock_guard hold(loadLock_);
    auto found = recordings_.find(index);
    if (found == recordings_.end())
        found = recordings_
                    .emplace(index, std::make_shared<const LoadedRecording>(
                                        readNamed(source->path, source->name, [&] { return loadRecording(source->path); })))
                    .first;
    return found->second;
}

}  // namespace lumivex::tool
