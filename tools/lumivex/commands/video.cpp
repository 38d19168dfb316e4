#include "commands/video.h"

#include <algorithm>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "lumivex.h"
#include "lut/lut3d.h"
#include "media/side_by_side.h"
#include "plot/replay_plot.h"
#include "session/engine_session.h"
#include "session/frame_listing.h"
#include "session/histogram_from_image.h"
#include "session/picture_frames.h"
#include "session/settings_track.h"
#include "support/progress.h"
#include "support/staged_file.h"
#include "support/tool_error.h"
#include "support/worker_queue.h"

namespace lumivex::tool {

namespace {

struct DecodedFrame {
    std::vector<uint16_t> rgb;
    int64_t micros = 0, pts = 0;
};

struct EncodedFrame {
    std::vector<uint16_t> rgb;
    int64_t pts = 0;
};

// The LUT over a frame, its rows shared among a few threads (started with the
// cleanup signals blocked, so that the main thread handles them).
void applyInParallel(const LutApplier& applier, const std::vector<uint16_t>& in, std::vector<uint16_t>& out,
                     uint32_t width, uint32_t height) {
    const uint32_t threads = std::clamp<uint32_t>(std::thread::hardware_concurrency(), 1, 8);
    const uint32_t band = (height + threads - 1) / threads;
    const auto run = [&](uint32_t first) {
        const uint32_t last = std::min(height, first + band);
        if (first < last)
            applier.applyRow(in.data() + static_cast<size_t>(first) * width * 3, 255,
                             out.data() + static_cast<size_t>(first) * width * 3, width * (last - first));
    };
    std::vector<std::thread> helpers;
    {
        const CleanupSignalsBlocked block;
        for (uint32_t t = 1; t < threads; ++t) helpers.emplace_back(run, t * band);
    }
    run(0);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace

FrameSettings defaultVideoSettings() {
    FrameSettings settings;
    settings.status = 3;
    return settings;
}

void runVideo(const VideoRequest& request, std::FILE* report, const std::string& reportName) {
    // libav's own messages would break the one-line reports; its errors come
    // back as return codes.
    av_log_set_level(AV_LOG_QUIET);
    refuseOverwrites({{"the clip", request.input},
                      {"--secondary", request.secondaryPicture.value_or("")},
                      {"--ratio-track", request.track.value_or("")}},
                     {{"--out", request.output},
                      {"--side-by-side", request.sideBySide.value_or("")},
                      {"--csv", request.csv.value_or("")},
                      {"--plot", request.plot.value_or("")}});
    if (request.plot) requireExtension("--plot", *request.plot, ".svg", "SVG");
    const std::string container = containerFor(request.output);
    if (container.empty()) throw ToolError("--out: " + request.output.string() + ": the file must end in .mp4, .mkv or .mov");
    if (request.codec == VideoCodec::Ffv1 && container != "matroska")
        throw ToolError("--out: " + request.output.string() + ": FFV1 goes into Matroska, a .mkv file");
    const std::string sideContainer = request.sideBySide ? containerFor(*request.sideBySide) : container;
    if (sideContainer.empty())
        throw ToolError("--side-by-side: " + request.sideBySide->string() + ": the file must end in .mp4, .mkv or .mov");
    if (request.codec == VideoCodec::Ffv1 && sideContainer != "matroska")
        throw ToolError("--side-by-side: " + request.sideBySide->string() + ": FFV1 goes into Matroska, a .mkv file");
    if (const auto fault = checkSettings(request.settings)) throw ToolError("--" + fault->field + ": " + fault->message);
    if (const auto warning = gamutWarning(request.settings)) warnOnce("gamut", *warning);
    const std::optional<LumaHistogram> secondary =
        request.secondaryPicture ? std::optional<LumaHistogram>(histogramOfPicture(*request.secondaryPicture))
                                 : std::nullopt;

    std::optional<SettingsTrack> track;
    if (request.track) track.emplace(*request.track, request.settings);

    VideoReader reader(request.input);
    const uint32_t width = reader.width(), height = reader.height();
    if (request.codec == VideoCodec::Hevc10 && (width % 2 != 0 || height % 2 != 0))
        fail(request.input.string(), 0, "",
             "HEVC 4:2:0 needs an even width and height, the clip is " + std::to_string(width) + "x" +
                 std::to_string(height) + " (--codec ffv1 takes any size)");
    // An even gap keeps the side-by-side's width even.
    const uint32_t gap = (sideBySideGap(width) + 1) / 2 * 2;
    const uint32_t sideWidth = 2 * width + gap;
    StagedFile output(request.output);
    // libavformat writes the output by its name.
    // The clip holds the LUT's codes, in the output gamut; the side-by-side
    // is tagged BT.709 like its left half (the PNG side-by-side likewise).
    const bool rgb = request.codec == VideoCodec::Ffv1;
    VideoWriter writer(output.nameForWriter(), request.output.string(), container, request.codec, width, height,
                       reader.timeBaseNum(), reader.timeBaseDen(), reader.frameRate(),
                       sdrVideoTags(request.settings.outGamut, rgb));
    std::optional<StagedFile> sideOutput;
    std::optional<VideoWriter> sideWriter;
    if (request.sideBySide) {
        sideOutput.emplace(*request.sideBySide);
        sideWriter.emplace(sideOutput->nameForWriter(), request.sideBySide->string(), sideContainer, request.codec,
                           sideWidth, height, reader.timeBaseNum(), reader.timeBaseDen(), reader.frameRate(),
                           sdrVideoTags(LUMIVEX_GAMUT_BT709, rgb));
    }
    // Colour conversion and encoding run on threads of their own, a few
    // frames behind the engine.
    WorkerQueue<EncodedFrame> encode(4, [&writer](EncodedFrame& f) { writer.write(f.rgb, f.pts); });
    std::optional<WorkerQueue<EncodedFrame>> encodeSide;
    if (sideWriter) encodeSide.emplace(4, [&sideWriter](EncodedFrame& f) { sideWriter->write(f.rgb, f.pts); });
    std::optional<StagedFile> csv;
    if (request.csv) {
        csv.emplace(*request.csv);
        writeListingHeader(ListingFormat::Csv, csv->stream(), request.csv->string());
    }

    EngineSession session;
    std::optional<FrameListing> listing;
    if (csv || request.plot) listing.emplace(session);
    FrameCall call;
    std::vector<uint16_t> sdr;  // 8-bit codes of SDR on the raised display, by input code
    double sdrHeadroom = -1;
    std::vector<FrameListingRow> plotted;
    Progress progress("video", static_cast<uint64_t>(std::max<int64_t>(reader.frameCountEstimate(), 1)));
    progress.showRate("frames", "fps");
    // Decoding and conversion to RGB run on a thread of their own, a few
    // frames ahead of the engine.
    WorkerQueue<DecodedFrame> decoded(kWorkerProduces, 3,
                                      [&reader](DecodedFrame& f) { return reader.next(f.rgb, f.micros, f.pts); });
    size_t index = 0;
    for (DecodedFrame* frame; (frame = decoded.next()) != nullptr; decoded.release(), ++index) {
        const std::vector<uint16_t>& rgb = frame->rgb;
        const int64_t micros = frame->micros, pts = frame->pts;
        const FrameSettings& settings = track ? track->at(micros) : request.settings;
        if (track) {
            if (const auto warning = gamutWarning(settings)) warnOnce("gamut", *warning);
        }
        LumaHistogram primary{};
        addRowToHistogram(primary, rgb.data(), width * height, 255);
        call.timeMicros = kFirstFrameTime + micros;
        call.brightnessRatio = settings.brightnessRatio;
        call.frameFlag = settings.frameFlag;
        call.metadata = buildMetadata(settings, primary, secondary.value_or(primary));
        const FrameOutcome outcome = session.run(call);
        if (outcome.returnCode != 0)
            throw ToolError("the engine rejected frame " + std::to_string(index) +
                            ": the ratio must not be zero and the flag must be 0 or 1");

        const Lut3d table = Lut3d::fromCodes(session.outputLut());
        EncodedFrame& encoded = encode.slot();
        std::vector<uint16_t>& out = encoded.rgb;
        out.resize(rgb.size());
        applyInParallel(LutApplier(table, Interpolation::Tetrahedral), rgb, out, width, height);
        encoded.pts = pts;

        if (sideWriter) {
            const double headroom = session.context().headroom;
            if (headroom != sdrHeadroom) {
                sdr = sdrOnRaisedDisplayTable(255, headroom);
                sdrHeadroom = headroom;
            }
            EncodedFrame& sideFrame = encodeSide->slot();
            std::vector<uint16_t>& side = sideFrame.rgb;
            side.assign(static_cast<size_t>(sideWidth) * height * 3, 0);
            for (uint32_t y = 0; y < height; ++y) {
                const size_t in = static_cast<size_t>(y) * width * 3, at = static_cast<size_t>(y) * sideWidth * 3;
                const size_t right = at + (static_cast<size_t>(width) + gap) * 3;
                for (size_t k = 0; k < static_cast<size_t>(width) * 3; ++k) {
                    side[at + k] = static_cast<uint16_t>(sdr[rgb[in + k]] * 257);
                    side[right + k] = static_cast<uint16_t>(eightBitCode(out[in + k]) * 257);
                }
            }
            sideFrame.pts = pts;
            encodeSide->push();
        }
        encode.push();

        if (listing) {
            FrameListingRow row = listing->row(index, static_cast<long>(index + 1), call.timeMicros, outcome);
            if (csv) writeListingLine(row, ListingFormat::Csv, csv->stream(), request.csv->string());
            if (request.plot) plotted.push_back(std::move(row));
        }
        progress.advance();
    }
    if (index == 0) fail(request.input.string(), 0, "", "the clip has no frames");
    encode.drain();
    if (encodeSide) encodeSide->drain();
    writer.finish();
    if (sideWriter) sideWriter->finish();
    if (csv) csv->close();
    std::optional<StagedFile> plot;
    if (request.plot) {
        plot.emplace(*request.plot);
        plot->write(replayPlotSvg(plotted, "Engine on " + request.input.filename().string()));
        plot->close();
    }
    progress.finish();
    printChecked(report, reportName, "wrote %s (%zu frames, %ux%u)\n", request.output.string().c_str(), index, width,
                 height);
    if (request.sideBySide)
        printChecked(report, reportName, "wrote %s (left: SDR on the raised display, right: LUT output)\n",
                     request.sideBySide->string().c_str());
    if (request.csv) printChecked(report, reportName, "wrote %s\n", request.csv->string().c_str());
    if (request.plot) printChecked(report, reportName, "wrote %s\n", request.plot->string().c_str());
    std::vector<StagedFile*> all{&output};
    for (std::optional<StagedFile>* file : {&sideOutput, &csv, &plot})
        if (*file) all.push_back(&**file);
    commitAll(all, report, reportName);
}

}  // namespace lumivex::tool
