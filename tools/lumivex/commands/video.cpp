#include "commands/video.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include "cube/eight_bit_tetrahedral.h"
#include "cube/lut3d.h"
#include "lumivex.h"
#include "media/colour_tags.h"
#include "media/frame_orientation.h"
#include "media/hdr_rendition.h"
#include "media/side_by_side.h"
#include "plot/replay_plot.h"
#include "session/engine_session.h"
#include "session/frame_listing.h"
#include "session/histogram_from_image.h"
#include "session/metadata_options.h"
#include "session/picture_frames.h"
#include "session/settings_track.h"
#include "support/number_text.h"
#include "support/progress.h"
#include "support/staged_file.h"
#include "support/tool_error.h"
#include "support/worker_queue.h"

namespace lumivex::tool {

namespace {

struct DecodedFrame {
    std::vector<uint16_t> rgb;
    int64_t micros = 0, pts = 0;
    std::vector<CopiedPacket> packets;  // of the other streams, read before the frame
    LumaHistogram histogram{};  // of rgb, as preview takes it
};

struct EncodedFrame {
    std::vector<uint16_t> rgb;
    int64_t pts = 0;
    std::vector<CopiedPacket> packets;  // copied into the clip before the frame
};

// Standard output as an output's path.
bool isStandardOutput(const std::filesystem::path& path) { return path == "-"; }

// Whether an output goes to standard output: "-", or a name of the file
// standard output is (/dev/stdout, or the file it is sent to).
bool reachesStandardOutput(const std::filesystem::path& path) {
    if (isStandardOutput(path)) return true;
    struct stat named {}, out {};
    return !path.empty() && ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

// Where an output goes: standard output for "-", else the path.
std::filesystem::path outputTarget(const std::filesystem::path& path) {
    return isStandardOutput(path) ? std::filesystem::path("/dev/stdout") : path;
}

// The container of an output: --format's, else its name's. Standard output
// takes a stream, so Matroska or NUT, which need no seeking back.
std::string outputContainer(const std::string& option, const std::filesystem::path& path,
                            const std::optional<std::string>& format) {
    if (isStandardOutput(path)) {
        if (!format) throw ToolError(option + ": -: standard output needs --format mkv or nut");
        if (*format != "mkv" && *format != "nut")
            throw ToolError(option + ": -: standard output takes a stream, Matroska or NUT (--format mkv or nut), not " +
                            *format);
        if (::isatty(STDOUT_FILENO) != 0)
            throw ToolError(option + ": -: standard output is a terminal; send the clip to a file or a pipe");
    }
    if (format) return containerNamed(*format);
    const std::string container = containerFor(path);
    if (container.empty())
        throw ToolError(option + ": " + path.string() + ": the file must end in .mp4, .mkv, .mov or .nut (or give --format)");
    return container;
}

// The copies of a frame's packets, for one output.
void sharePackets(const std::vector<CopiedPacket>& from, std::vector<CopiedPacket>& to) {
    to.clear();
    for (const CopiedPacket& packet : from) to.push_back(sharePacket(*packet));
}

// The most threads a frame's bands run on: `--threads`, else one a core, at
// most 8.
uint32_t bandThreads(unsigned requested) {
    return std::clamp<uint32_t>(requested != 0 ? requested : std::thread::hardware_concurrency(), 1, 8);
}

// Runs `run(first, last)` over bands of rows on `threads` threads (started
// with the cleanup signals blocked, so that the main thread handles them).
template <typename Run>
void inBands(uint32_t height, uint32_t threads, const Run& run) {
    const uint32_t band = (height + threads - 1) / threads;
    const auto part = [&](uint32_t first) {
        const uint32_t last = std::min(height, first + band);
        if (first < last) run(first, last);
    };
    std::vector<std::thread> helpers;
    {
        const CleanupSignalsBlocked block;
        for (uint32_t t = 1; t < threads; ++t) helpers.emplace_back(part, t * band);
    }
    part(0);
    for (std::thread& helper : helpers) helper.join();
}

// The engine's LUT over a frame of 8-bit codes, its rows shared among the
// threads: in integers, or in doubles (the plain form) when the codes do not
// fit them; the same samples either way.
void applyInParallel(LutView codes, const std::vector<uint16_t>& in, std::vector<uint16_t>& out, uint32_t width,
                     uint32_t height, uint32_t threads) {
    const EightBitLutApplier fast(codes);
    std::optional<Lut3d> table;
    std::optional<LutApplier> plain;
    if (!fast.usable()) {
        table = Lut3d::fromCodes(codes);
        plain.emplace(*table, Interpolation::Tetrahedral);
    }
    inBands(height, threads, [&](uint32_t first, uint32_t last) {
        const uint16_t* from = in.data() + static_cast<size_t>(first) * width * 3;
        uint16_t* to = out.data() + static_cast<size_t>(first) * width * 3;
        if (plain)
            plain->applyRow(from, 255, to, width * (last - first));
        else
            fast.applyRow(from, to, width * (last - first));
    });
}

// BT.2020 light (cd/m^2) to R'G'B' signals, 65535 = 1.0.
void encodeHdr(HdrTransfer transfer, const std::array<double, 3>& nits, uint16_t* signal) {
    const std::array<double, 3> e = hdrSignals(transfer, nits);
    for (int c = 0; c < 3; ++c) signal[c] = static_cast<uint16_t>(std::lround(std::clamp(e[c], 0.0, 1.0) * 65535));
}

// The light of a frame as written (after the transfer's clip): its
// brightest channel, the sum over its pixels of each one's brightest
// channel (cd/m^2), and what the transfer clipped.
struct FrameLight {
    double brightest = 0, sum = 0;
    ClippedLight clipped;
    void add(const FrameLight& other) {
        brightest = std::max(brightest, other.brightest);
        sum += other.sum;
        clipped.add(other.clipped);
    }
};

// A picture `width` x `height` whose pixel x, y emits nitsOf(x, y) (BT.2020
// cd/m^2), encoded into `signal` (row stride `stride` samples, from
// `offset`) unless it is null; its light as encoded, but for the pixels in
// `covered` (a label goes over them).
template <typename NitsOf>
FrameLight renderLight(HdrTransfer transfer, uint32_t width, uint32_t height, const NitsOf& nitsOf, uint16_t* signal,
                       size_t stride, size_t offset, const LabelBox& covered, uint32_t threads) {
    std::vector<FrameLight> rows(height);
    inBands(height, threads, [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y) {
            FrameLight& row = rows[y];
            for (uint32_t x = 0; x < width; ++x) {
                const std::array<double, 3> nits = nitsOf(x, y);
                if (signal != nullptr) encodeHdr(transfer, nits, signal + offset + y * stride + x * 3);
                if (covered.contains(x, y)) continue;
                const EncodedLight written = lightAsEncoded(transfer, nits);
                const double top = std::max({written.nits[0], written.nits[1], written.nits[2]});
                row.brightest = std::max(row.brightest, top);
                row.sum += top;
                ++row.clipped.of;
                if (written.clipped) {
                    ++row.clipped.pixels;
                    row.clipped.brightest = std::max(row.clipped.brightest, std::max({nits[0], nits[1], nits[2]}));
                }
            }
        }
    });
    FrameLight light;
    for (const FrameLight& row : rows) light.add(row);
    return light;
}

// The LUT output of a frame (16-bit, in its gamut) on the raised panel.
FrameLight renderOnPanel(const PanelRendition& panel, HdrTransfer transfer, const std::vector<uint16_t>& out,
                         uint32_t width, uint32_t height, uint16_t* signal, size_t stride, size_t offset,
                         const LabelBox& covered, uint32_t threads) {
    return renderLight(
        transfer, width, height,
        [&](uint32_t x, uint32_t y) { return panel.nits(out.data() + (static_cast<size_t>(y) * width + x) * 3); },
        signal, stride, offset, covered, threads);
}

// A frame as it is shown: `stored` itself when upright, else turned into
// `turned`.
const std::vector<uint16_t>& shownFrame(const std::vector<uint16_t>& stored, uint32_t width, uint32_t height,
                                        const FrameOrientation& orientation, std::vector<uint16_t>& turned) {
    if (orientation.upright()) return stored;
    orientFrame(stored, width, height, orientation, turned);
    return turned;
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
    const bool fromStdin = readsStandardInput(request.input.string());
    const std::string inputName = fromStdin ? "standard input" : request.input.string();
    // A clip on standard output leaves the report to standard error.
    const bool toStdout =
        reachesStandardOutput(request.output) || (request.sideBySide && reachesStandardOutput(*request.sideBySide));
    std::FILE* const out = toStdout ? stderr : report;
    const std::string outName = toStdout ? "standard error" : reportName;
    const auto shown = [](const std::filesystem::path& path) {
        return isStandardOutput(path) ? std::string("standard output") : path.string();
    };
    refuseOverwrites({{"the clip", fromStdin ? std::filesystem::path("/dev/stdin") : request.input},
                      {"--secondary", request.secondaryPicture.value_or("")},
                      {"--ratio-track", request.track.value_or("")}},
                     {{"--out", outputTarget(request.output)},
                      {"--side-by-side", outputTarget(request.sideBySide.value_or(""))},
                      {"--csv", request.csv.value_or("")},
                      {"--plot", request.plot.value_or("")}});
    if (request.plot) requireExtension("--plot", *request.plot, ".svg", "SVG");
    if (request.format && containerNamed(*request.format).empty())
        throw ToolError("--format: '" + *request.format + "' is not one of mkv, nut, mp4, mov");
    const std::string container = outputContainer("--out", request.output, request.format);
    // FFV1 carries no colour tags of its own, and of the containers only
    // Matroska carries them for it.
    if (request.codec == VideoCodec::Ffv1 && container != "matroska")
        throw ToolError("--out: " + request.output.string() + ": FFV1 goes into Matroska, a .mkv file");
    const std::string sideContainer =
        request.sideBySide ? outputContainer("--side-by-side", *request.sideBySide, request.format) : container;
    for (const auto& [option, path, format] : {std::tuple{"--out", request.output, container},
                                               std::tuple{"--side-by-side", request.sideBySide.value_or(""), sideContainer}})
        if (format == "mp4" || format == "mov")
            requireRegularFile(option, path,
                               "an MP4 or MOV file is written with seeks back, so it must be a regular file "
                               "(a stream takes --format mkv or nut)");
    if (request.codec == VideoCodec::Ffv1 && sideContainer != "matroska")
        throw ToolError("--side-by-side: " + request.sideBySide->string() + ": FFV1 goes into Matroska, a .mkv file");
    if (request.codec == VideoCodec::Ffv1 && request.presetOrCrfGiven)
        throw ToolError("--preset, --crf: FFV1 is lossless; they set libx265 (--codec hevc)");
    if (const auto fault = checkSettings(request.settings)) throw ToolError("--" + fault->field + ": " + fault->message);
    if (const auto warning = gamutWarning(request.settings)) warnOnce("gamut", *warning);
    const std::optional<LumaHistogram> secondary =
        request.secondaryPicture ? std::optional<LumaHistogram>(histogramOfPicture(*request.secondaryPicture))
                                 : std::nullopt;

    VideoReaderOptions readerOptions;
    readerOptions.keepFields = request.keepFields;
    readerOptions.allowShort = request.allowShort;
    readerOptions.threads = request.encoding.threads;
    // The pass that writes keeps the other streams' packets; the HDR pass
    // that measures does not.
    VideoReaderOptions copying = readerOptions;
    copying.copyOtherStreams = true;
    if (request.hdr && fromStdin)
        throw ToolError("--hdr: the HDR rendition reads the clip twice, so it cannot come from standard input");
    VideoReader reader(request.input, copying);
    if (const std::string hdrSignal = reader.hdrSignal(); !hdrSignal.empty() && !request.assumeSdr)
        fail(inputName, 0, "",
             "the clip is HDR (" + hdrSignal + "); the engine takes SDR (--assume-sdr processes it as SDR)");
    const uint32_t threads = bandThreads(request.encoding.threads);
    const uint32_t width = reader.width(), height = reader.height();
    if (request.codec == VideoCodec::Hevc10 && (width % 2 != 0 || height % 2 != 0))
        fail(inputName, 0, "",
             "HEVC 4:2:0 needs an even width and height, the clip is " + std::to_string(width) + "x" +
                 std::to_string(height) + " (--codec ffv1 takes any size)");
    // The side-by-side shows the frames as the clip is shown, its halves
    // turned upright beside each other; the clip keeps the source's turn.
    const FrameOrientation orientation = reader.orientation();
    const uint32_t shownWidth = orientation.swapsSides() ? height : width;
    const uint32_t shownHeight = orientation.swapsSides() ? width : height;
    // An even gap keeps the side-by-side's width even.
    const uint32_t gap = (sideBySideGap(shownWidth) + 1) / 2 * 2;
    const uint32_t sideWidth = 2 * shownWidth + gap;
    // The LUT's output holds the colours of this gamut (the input's where
    // the engine does not convert the pair).
    const int lutGamut = gamutOfLutOutput(request.settings);
    if (request.hdr) {
        checkSdrWhite(request.sdrWhite);
        if (request.codec != VideoCodec::Hevc10)
            throw ToolError("--hdr: the HDR rendition is HEVC Main10 (--codec hevc), not FFV1");
        if ((container != "mp4" && container != "mov") || (sideContainer != "mp4" && sideContainer != "mov"))
            throw ToolError("--hdr: the HDR rendition goes into MP4 or MOV (.mp4 or .mov)");
    }

    // One pass of the engine over the clip, frame by frame: `onFrame(index,
    // frame, settings, outcome, call)`. Returns the number of frames.
    const auto enginePass = [&](VideoReader& source, EngineSession& session, Progress& progress, auto&& onFrame) {
        std::optional<SettingsTrack> track;
        if (request.track) track.emplace(*request.track, request.settings);
        FrameCall call;
        // Decoding, conversion to RGB and the histogram run on a thread of
        // their own, a few frames ahead of the engine.
        // The histogram's rows are shared among the threads, each band
        // counted apart and the counts added.
        WorkerQueue<DecodedFrame> decoded(kWorkerProduces, 3, [&source, &threads, width, height](DecodedFrame& f) {
            f.packets.clear();
            if (!source.next(f.rgb, f.micros, f.pts)) return false;
            source.takeCopiedPackets(f.packets);
            std::vector<LumaHistogram> bands(threads, LumaHistogram{});
            const uint32_t band = (height + threads - 1) / threads;
            inBands(height, threads, [&](uint32_t first, uint32_t last) {
                addRowToHistogram(bands[first / band], f.rgb.data() + static_cast<size_t>(first) * width * 3,
                                  width * (last - first), 255);
            });
            f.histogram = LumaHistogram{};
            for (const LumaHistogram& h : bands)
                for (size_t i = 0; i < LUMIVEX_HISTOGRAM_BINS; ++i) {
                    const uint64_t sum = uint64_t{f.histogram.bins[i]} + h.bins[i];
                    f.histogram.bins[i] = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
                }
            return true;
        });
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
    };

    // The panel of each ratio, made once.
    std::map<double, PanelRendition> panels;
    const auto panelFor = [&](double ratio) -> const PanelRendition& {
        auto found = panels.find(ratio);
        if (found == panels.end())
            found = panels.emplace(ratio, PanelRendition(lutGamut, request.sdrWhite, ratio)).first;
        return found->second;
    };

    // The HDR side-by-side of a frame as it is shown (`rgb` the original,
    // `out` the LUT output), into `side`: on the left the original on an
    // SDR display (peak W), on the right the LUT output on the raised panel
    // (peak W / r), each half labelled in white at W on a black box over
    // the picture; returns the light of what it holds.
    std::optional<SdrRendition> sdrDisplay;
    if (request.hdr) sdrDisplay.emplace(255, request.sdrWhite);
    const auto composeHdrSide = [&](const std::vector<uint16_t>& rgb, const std::vector<uint16_t>& out,
                                    const PanelRendition& panel, std::vector<uint16_t>& side) {
        side.assign(static_cast<size_t>(sideWidth) * shownHeight * 3, 0);
        const size_t stride = static_cast<size_t>(sideWidth) * 3;
        const uint32_t rightLeft = shownWidth + gap;
        const std::string leftLabel = "SDR display " + doubleText(std::round(request.sdrWhite)) + " nits";
        const std::string rightLabel = "raised panel " + doubleText(std::round(panel.peak())) + " nits";
        const uint32_t scale = labelScale(shownWidth);
        // The boxes within their halves.
        const LabelBox leftBox = labelBox(leftLabel, 0, shownWidth, shownHeight, scale);
        const LabelBox rightBox = labelBox(rightLabel, 0, shownWidth, shownHeight, scale);
        FrameLight light = renderLight(
            *request.hdr, shownWidth, shownHeight,
            [&](uint32_t x, uint32_t y) {
                return sdrDisplay->nits(rgb.data() + (static_cast<size_t>(y) * shownWidth + x) * 3);
            },
            side.data(), stride, 0, leftBox, threads);
        light.add(renderOnPanel(panel, *request.hdr, out, shownWidth, shownHeight, side.data(), stride,
                                static_cast<size_t>(rightLeft) * 3, rightBox, threads));
        const std::array<double, 3> white{request.sdrWhite, request.sdrWhite, request.sdrWhite};
        uint16_t labelColour[3];
        encodeHdr(*request.hdr, white, labelColour);
        LabelBox rightInSide = rightBox;
        rightInSide.left += rightLeft;
        rightInSide.right += rightLeft;
        const size_t text = burnLabel(side, sideWidth, shownHeight, leftBox, scale, leftLabel, labelColour) +
                            burnLabel(side, sideWidth, shownHeight, rightInSide, scale, rightLabel, labelColour);
        if (text > 0) {
            const double labelLight = lightAsEncoded(*request.hdr, white).nits[0];
            light.brightest = std::max(light.brightest, labelLight);
            light.sum += static_cast<double>(text) * labelLight;
        }
        return light;
    };

    // HDR10's light levels go into the stream's header, before the first
    // frame, yet are known only after the last. The engine's run over a
    // clip is deterministic (a fresh session, the same frames and times),
    // so a first pass runs it and the LUT over the whole clip only to
    // measure MaxCLL, MaxFALL and the highest panel peak; the second pass
    // below writes the same frames. This costs a second decode and engine
    // run, but keeps no frames in memory and needs no rewrite of the file.
    std::optional<HdrStreamMetadata> hdrMetadata, sideMetadata;
    double panelPeak = 0;
    if (request.hdr) {
        VideoReader first(request.input, readerOptions);
        EngineSession session;
        Progress measuring("video (light levels)",
                           static_cast<uint64_t>(std::max<int64_t>(first.frameCountEstimate(), 1)));
        std::vector<uint16_t> measured, side, shownRgb, shownOut;
        double maxCll = 0, maxFall = 0, sideCll = 0, sideFall = 0;
        ClippedLight clipped, sideClipped;
        const double pixels = static_cast<double>(width) * height;
        const double sidePixels = static_cast<double>(sideWidth) * shownHeight;
        enginePass(first, session, measuring,
                   [&](size_t, const DecodedFrame& frame, const FrameSettings& settings, const FrameOutcome&,
                       const FrameCall&) {
                       measured.resize(frame.rgb.size());
                       applyInParallel(session.outputLut(), frame.rgb, measured, width, height, threads);
                       const PanelRendition& panel = panelFor(settings.brightnessRatio);
                       const FrameLight light = renderOnPanel(panel, *request.hdr, measured, width, height, nullptr,
                                                              0, 0, LabelBox{}, threads);
                       maxCll = std::max(maxCll, light.brightest);
                       maxFall = std::max(maxFall, light.sum / pixels);
                       clipped.add(light.clipped);
                       panelPeak = std::max(panelPeak, panel.peak());
                       if (!request.sideBySide) return;
                       // The side-by-side, made as it will be written, for its own light.
                       const FrameLight sideLight =
                           composeHdrSide(shownFrame(frame.rgb, width, height, orientation, shownRgb),
                                          shownFrame(measured, width, height, orientation, shownOut), panel, side);
                       sideCll = std::max(sideCll, sideLight.brightest);
                       sideFall = std::max(sideFall, sideLight.sum / sidePixels);
                       sideClipped.add(sideLight.clipped);
                   });
        measuring.finish();
        const double holds = transferPeak(*request.hdr);
        HdrStreamMetadata m;
        // The mastering display is the raised panel: the LUT output's
        // primaries, D65, its highest peak over the clip (as far as the
        // transfer holds it), a near-black floor.
        m.mastering = chromaticitiesOfGamut(lutGamut);
        m.maxLuminance = std::min(panelPeak, holds);
        m.minLuminance = 0.0001;
        m.maxCll = static_cast<unsigned>(std::lround(maxCll));
        m.maxFall = static_cast<unsigned>(std::lround(maxFall));
        hdrMetadata = m;
        // The HDR side-by-side holds BT.2020 light; its left half, the SDR
        // display, reaches W beside the right half's light.
        HdrStreamMetadata sm = m;
        sm.mastering = bt2020Chromaticities();
        sm.maxLuminance = std::min(std::max(panelPeak, request.sdrWhite), holds);
        sm.maxCll = static_cast<unsigned>(std::lround(sideCll));
        sm.maxFall = static_cast<unsigned>(std::lround(sideFall));
        sideMetadata = sm;
        if (const std::string warning = clippedLightWarning(shown(request.output), *request.hdr, clipped);
            !warning.empty())
            warnOnce("clipped light", warning);
        if (request.sideBySide)
            if (const std::string warning = clippedLightWarning(shown(*request.sideBySide), *request.hdr, sideClipped);
                !warning.empty())
                warnOnce("clipped light, side-by-side", warning);
    }

    StagedFile output(outputTarget(request.output));
    // libavformat writes the output by its name.
    // The clip holds the LUT's codes, in the output gamut; the side-by-side
    // is tagged BT.709 like its left half (the PNG side-by-side likewise).
    // The HDR rendition is BT.2020 in both.
    const bool rgb = request.codec == VideoCodec::Ffv1;
    const VideoColourTags hdrTags = hdrVideoTags(request.hdr == HdrTransfer::Hlg);
    const HdrStreamMetadata* hdr = hdrMetadata ? &*hdrMetadata : nullptr;
    VideoWriter writer(output.nameForWriter(), shown(request.output), container, request.codec, width, height,
                       reader.timeBaseNum(), reader.timeBaseDen(), reader.frameRate(),
                       hdr ? hdrTags : sdrVideoTags(lutGamut, rgb), hdr, &reader, request.encoding);
    std::optional<StagedFile> sideOutput;
    std::optional<VideoWriter> sideWriter;
    if (request.sideBySide) {
        sideOutput.emplace(outputTarget(*request.sideBySide));
        sideWriter.emplace(sideOutput->nameForWriter(), shown(*request.sideBySide), sideContainer, request.codec,
                           sideWidth, shownHeight, reader.timeBaseNum(), reader.timeBaseDen(), reader.frameRate(),
                           hdr ? hdrTags : sdrVideoTags(LUMIVEX_GAMUT_BT709, rgb),
                           sideMetadata ? &*sideMetadata : nullptr, &reader, request.encoding, true);
    }
    // Colour conversion and encoding run on threads of their own, a few
    // frames behind the engine.
    // The other streams' packets go in before each frame.
    WorkerQueue<EncodedFrame> encode(4, [&writer](EncodedFrame& f) {
        for (const CopiedPacket& packet : f.packets) writer.copy(*packet);
        f.packets.clear();
        writer.write(f.rgb, f.pts);
    });
    std::optional<WorkerQueue<EncodedFrame>> encodeSide;
    if (sideWriter)
        encodeSide.emplace(4, [&sideWriter](EncodedFrame& f) {
            for (const CopiedPacket& packet : f.packets) sideWriter->copy(*packet);
            f.packets.clear();
            sideWriter->write(f.rgb, f.pts);
        });
    std::optional<StagedFile> csv;
    if (request.csv) {
        csv.emplace(*request.csv);
        writeListingHeader(ListingFormat::Csv, csv->stream(), request.csv->string());
    }

    EngineSession session;
    std::optional<FrameListing> listing;
    if (csv || request.plot) listing.emplace(session);
    std::vector<uint16_t> sdr;  // 8-bit codes of SDR on the raised display, by input code
    double sdrHeadroom = -1;
    std::optional<SideBySideLabels> sdrLabels;
    float labelledRatio = 0;
    std::vector<uint16_t> shownRgb, shownOut;
    std::vector<FrameListingRow> plotted;
    Progress progress("video", static_cast<uint64_t>(std::max<int64_t>(reader.frameCountEstimate(), 1)));
    progress.showRate("frames", "fps");
    std::vector<uint16_t> lutOut;
    const size_t index = enginePass(reader, session, progress, [&](size_t at, const DecodedFrame& frame,
                                                                    const FrameSettings& settings,
                                                                    const FrameOutcome& outcome, const FrameCall& call) {
        const std::vector<uint16_t>& rgb = frame.rgb;
        const int64_t pts = frame.pts;
        EncodedFrame& encoded = encode.slot();
        // With HDR the LUT output is rendered on the panel into the frame.
        std::vector<uint16_t>& out = request.hdr ? lutOut : encoded.rgb;
        out.resize(rgb.size());
        applyInParallel(session.outputLut(), rgb, out, width, height, threads);
        encoded.pts = pts;
        sharePackets(frame.packets, encoded.packets);
        const PanelRendition* panel = request.hdr ? &panelFor(settings.brightnessRatio) : nullptr;
        if (panel != nullptr) {
            encoded.rgb.resize(rgb.size());
            renderOnPanel(*panel, *request.hdr, out, width, height, encoded.rgb.data(), static_cast<size_t>(width) * 3,
                          0, LabelBox{}, threads);
        }

        if (sideWriter) {
            EncodedFrame& sideFrame = encodeSide->slot();
            std::vector<uint16_t>& side = sideFrame.rgb;
            const std::vector<uint16_t>& original = shownFrame(rgb, width, height, orientation, shownRgb);
            const std::vector<uint16_t>& lut = shownFrame(out, width, height, orientation, shownOut);
            if (panel != nullptr) {
                composeHdrSide(original, lut, *panel, side);
            } else {
                // Left: SDR on the raised display; right: the LUT's codes.
                side.assign(static_cast<size_t>(sideWidth) * shownHeight * 3, 0);
                const size_t stride = static_cast<size_t>(sideWidth) * 3;
                const size_t rightStart = (static_cast<size_t>(shownWidth) + gap) * 3;
                const double headroom = session.context().headroom;
                if (headroom != sdrHeadroom) {
                    sdr = sdrOnRaisedDisplayTable(255, headroom);
                    sdrHeadroom = headroom;
                }
                for (uint32_t y = 0; y < shownHeight; ++y) {
                    const size_t in = static_cast<size_t>(y) * shownWidth * 3, left = y * stride;
                    for (size_t k = 0; k < static_cast<size_t>(shownWidth) * 3; ++k) {
                        side[left + k] = static_cast<uint16_t>(sdr[original[in + k]] * 257);
                        side[left + rightStart + k] = static_cast<uint16_t>(eightBitCode(lut[in + k]) * 257);
                    }
                }
                // Labelled as preview's side-by-side is.
                if (!sdrLabels || labelledRatio != settings.brightnessRatio) {
                    sdrLabels.emplace(shownWidth, gap, shownHeight, settings.brightnessRatio, uint16_t{65535});
                    labelledRatio = settings.brightnessRatio;
                }
                sdrLabels->burn(side);
            }
            sideFrame.pts = pts;
            sharePackets(frame.packets, sideFrame.packets);
            encodeSide->push();
        }
        encode.push();

        if (listing) {
            FrameListingRow row = listing->row(at, static_cast<long>(at + 1), call, outcome);
            if (csv) writeListingLine(row, ListingFormat::Csv, csv->stream(), request.csv->string());
            if (request.plot) plotted.push_back(std::move(row));
        }
    });
    if (index == 0) fail(inputName, 0, "", "the clip has no frames");
    encode.drain();
    if (encodeSide) encodeSide->drain();
    // The other streams' packets after the last frame.
    std::vector<CopiedPacket> rest;
    reader.takeCopiedPackets(rest);
    for (const CopiedPacket& packet : rest) {
        writer.copy(*packet);
        if (sideWriter) sideWriter->copy(*packet);
    }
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
    if (hdr)
        printChecked(out, outName,
                     "wrote %s (%zu frames, %ux%u, HEVC Main10 BT.2020 %s, the LUT output on a panel of peak up to "
                     "%.0f cd/m^2 for SDR white %g; MaxCLL %u, MaxFALL %u cd/m^2)\n",
                     shown(request.output).c_str(), index, width, height, request.hdr == HdrTransfer::Pq ? "PQ" : "HLG",
                     panelPeak, request.sdrWhite, hdr->maxCll, hdr->maxFall);
    else
        printChecked(out, outName, "wrote %s (%zu frames, %ux%u)\n", shown(request.output).c_str(), index,
                     width, height);
    if (request.sideBySide && hdr)
        printChecked(out, outName,
                     "wrote %s (HEVC Main10 BT.2020 %s; left: SDR display, peak %g cd/m^2, right: raised panel)\n",
                     shown(*request.sideBySide).c_str(), request.hdr == HdrTransfer::Pq ? "PQ" : "HLG",
                     request.sdrWhite);
    else if (request.sideBySide)
        printChecked(out, outName, "wrote %s (left: SDR on the raised display, right: LUT output)\n",
                     shown(*request.sideBySide).c_str());
    if (request.csv) printChecked(out, outName, "wrote %s\n", request.csv->string().c_str());
    if (request.plot) printChecked(out, outName, "wrote %s\n", request.plot->string().c_str());
    std::vector<StagedFile*> all{&output};
    for (std::optional<StagedFile>* file : {&sideOutput, &csv, &plot})
        if (*file) all.push_back(&**file);
    commitAll(all, out, outName);
}

}  // namespace lumivex::tool
