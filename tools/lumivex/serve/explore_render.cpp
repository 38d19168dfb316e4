#include "serve/explore_render.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <algorithm>

#include "lut/cube_file.h"
#include "lut/lut3d.h"
#include "media/avif_io.h"
#include "media/colour_tags.h"
#include "media/hdr_rendition.h"
#include "media/picture_reader.h"
#include "media/png_io.h"
#include "media/side_by_side.h"
#include "plot/curve_plot.h"
#include "plot/replay_plot.h"
#include "session/engine_turn.h"
#include "session/picture_frames.h"
#include "support/number_text.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

// What a writer to a stream puts out, as bytes.
std::string written(const std::function<void(std::FILE*, const std::string&)>& write) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (stream == nullptr) throw ToolError("cannot open a stream in memory");
    try {
        write(stream, "the response");
    } catch (...) {
        std::fclose(stream);
        std::free(buffer);
        throw;
    }
    std::fclose(stream);
    std::string bytes(buffer, size);
    std::free(buffer);
    return bytes;
}

// The engine's state after the frame asked for.
struct EngineState {
    LutCodes lut{};
    double headroom = 1;
    float baseScale = 1, boostGain = 0;
    FrameListingRow row;
    std::vector<BoostLimit> limits;
    std::shared_ptr<const LoadedPicture> picture;  // null: the frame names none
    std::filesystem::path picturePath;
    std::string title;
    size_t frames = 1;
    std::shared_ptr<const LoadedRecording> recording;
    bool clip = false;                  // the picture is the clip's frame row.frame
    std::vector<FrameListingRow> rows;  // a clip's whole run, for its plot
};

void keepState(EngineState& state, const EngineSession& session) {
    const LutView lut = session.outputLut();
    std::copy(lut.begin(), lut.end(), state.lut.begin());
    state.headroom = session.context().headroom;
    state.baseScale = session.context().baseScale;
    state.boostGain = session.context().boostGain;
}

EngineState runEngine(ExploreSources& sources, const ExploreQuery& query) {
    const std::optional<ExploreSource> source = sources.at(query.source);
    if (!source) throw QueryFault{"parameter 'source': there is no source " + std::to_string(query.source)};
    EngineState state;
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

constexpr uint32_t kRenderThreads = 4;

// The picture through the LUT (16-bit) and the side-by-side (8-bit), as preview makes them.
struct LutPictures {
    Image output;      // 16-bit LUT output
    Image sideBySide;  // 8-bit
};

LutPictures lutPictures(const Image& picture, const EngineState& state) {
    const Lut3d table = Lut3d::fromCodes(LutView(state.lut));
    const LutApplier applier(table, Interpolation::Tetrahedral);
    const std::vector<uint16_t> sdr = sdrOnRaisedDisplayTable(picture.maxValue, state.headroom);
    LutPictures pictures;
    pictures.output = Image::blank(picture.width, picture.height, 65535);
    pictures.sideBySide = Image::blank(2 * picture.width + sideBySideGap(picture.width), picture.height, 255);
    const size_t in = static_cast<size_t>(picture.width) * 3, out = static_cast<size_t>(pictures.sideBySide.width) * 3;
    const auto rows = [&](uint32_t first, uint32_t end) {
        for (uint32_t y = first; y < end; ++y) {
            const uint16_t* row = picture.samples.data() + y * in;
            uint16_t* lutRow = pictures.output.samples.data() + y * in;
            applier.applyRow(row, picture.maxValue, lutRow, picture.width);
            sideBySideRow(row, lutRow, picture.width, sdr, pictures.sideBySide.samples.data() + y * out);
        }
    };
    // Bands of rows on a few threads: the picture is the slow part of a render.
    const uint32_t bands = std::clamp<uint32_t>(std::thread::hardware_concurrency(), 1, kRenderThreads);
    std::vector<std::thread> helpers;
    const uint32_t step = (picture.height + bands - 1) / bands;
    for (uint32_t b = 1; b < bands; ++b) {
        const uint32_t first = std::min(picture.height, b * step), end = std::min(picture.height, first + step);
        if (first < end) helpers.emplace_back(rows, first, end);
    }
    rows(0, std::min(picture.height, step));
    for (std::thread& t : helpers) t.join();
    return pictures;
}

// The picture of the frame: a clip's frame, or the picture, at the
// interaction size or whole.
Image shownPicture(ExploreSources& sources, const ExploreQuery& query, const EngineState& state) {
    if (state.clip) return sources.clipFrame(query.source, state.row.frame, query.fullSize);
    return query.fullSize ? readPicture(state.picturePath) : state.picture->shown;
}

std::string pngBytes(const Image& image, PictureEncoding encoding) {
    return written([&](std::FILE* out, const std::string& name) { writePng(image, out, name, encoding); });
}

// The HDR rendition of the LUT's output on the raised panel, as preview --hdr makes it.
std::string hdrAvif(const Image& lutOutput, const FrameSettings& settings, float ratio) {
    const PanelRendition panel(settings.outGamut, kDefaultSdrWhite, ratio);
    HdrEncoder encoder(HdrTransfer::Pq);
    HdrPicture hdr;
    hdr.width = lutOutput.width;
    hdr.height = lutOutput.height;
    hdr.codes.resize(lutOutput.samples.size());
    for (size_t p = 0; p < lutOutput.pixelCount(); ++p)
        encoder.encode(panel.nits(lutOutput.samples.data() + 3 * p), hdr.codes.data() + 3 * p);
    encoder.endPicture();
    return encodeHdrAvif(hdr, HdrTransfer::Pq, "the HDR rendition");
}

std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

std::string withoutNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

RenderedFrame ExploreRenderer::render(const ExploreQuery& query) {
    EngineState state = runEngine(sources_, query);
    RenderedFrame frame;
    frame.frames = state.frames;
    if (state.picture || state.clip) {
        const Image whole = shownPicture(sources_, query, state);
        const LutPictures pictures = lutPictures(whole, state);
        frame.width = pictures.sideBySide.width;
        frame.height = pictures.sideBySide.height;
        frame.sideBySidePng = pngBytes(pictures.sideBySide, PictureEncoding::Srgb);
    }
    frame.curveSvg = curveSvg(neutralCurve(LutView(state.lut), state.headroom), state.headroom,
                              "Tone response for " + state.title);
    frame.csvHeader = withoutNewline(
        written([](std::FILE* out, const std::string& name) { writeListingHeader(ListingFormat::Csv, out, name); }));
    frame.csvLine = withoutNewline(written([&](std::FILE* out, const std::string& name) {
        writeListingLine(state.row, ListingFormat::Csv, out, name);
    }));
    const std::vector<std::string> names = csvFields(frame.csvHeader), values = csvFields(frame.csvLine);
    for (size_t k = 0; k < names.size() && k < values.size(); ++k) frame.figures.emplace_back(names[k], values[k]);
    frame.figures.emplace_back("baseScale", floatText(state.baseScale));
    frame.figures.emplace_back("boostGain", floatText(state.boostGain));
    frame.limits = state.limits;
    if (state.recording)
        frame.plotSvg = replayPlotSvg(state.recording->rows, "Replay of " + state.title, state.row.frame);
    if (state.clip) frame.plotSvg = replayPlotSvg(state.rows, "Run of " + state.title, state.row.frame);
    return frame;
}

Download ExploreRenderer::download(const ExploreQuery& query) {
    EngineState state = runEngine(sources_, query);
    const std::string stem = std::filesystem::path(state.title).stem().string();
    if (query.what == "cube")
        return {engineCubeText(LutView(state.lut), state.title, 17), "text/plain; charset=utf-8", stem + ".cube"};
    if (!state.picture && !state.clip) throw QueryFault{"parameter 'what': this frame names no picture"};
    const LutPictures pictures = lutPictures(shownPicture(sources_, query, state), state);
    if (query.what == "png")
        return {pngBytes(pictures.output, encodingOfGamut(query.settings.outGamut)), "image/png", stem + ".preview.png"};
    if (query.what == "side-by-side")
        return {pngBytes(pictures.sideBySide, PictureEncoding::Srgb), "image/png", stem + ".side-by-side.png"};
    const float ratio = state.recording ? state.recording->frames[state.row.frame].call.brightnessRatio
                                        : query.settings.brightnessRatio;
    return {hdrAvif(pictures.output, query.settings, ratio), "image/avif", stem + ".hdr.avif"};
}

}  // namespace lumivex::tool
