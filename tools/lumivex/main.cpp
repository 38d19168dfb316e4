// lumivex: the engine on a workstation. Subcommands preview, replay, curve,
// apply and diff; "lumivex COMMAND --help" describes each.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "commands/curve.h"
#include "commands/explore.h"
#include "commands/lut_commands.h"
#include "commands/preview.h"
#include "commands/replay.h"
#include "commands/video.h"
#include "cube/cube_file.h"
#include "media/picture_reader.h"
#include "session/log_capture.h"
#include "session/metadata_options.h"
#include "support/staged_file.h"
#include "support/suggest.h"
#include "support/tool_error.h"

#ifndef LUMIVEX_VERSION
#define LUMIVEX_VERSION "unknown"
#endif

namespace fs = std::filesystem;
using namespace lumivex::tool;

namespace {

const char* const kStdout = "standard output";

// The message on one line, safe for a terminal and of bounded length.
std::string oneLine(const std::string& message) {
    std::string text = messageLine(message);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The status of a run that failed: 1, but 2 for diff, whose 1 means "the
// files differ" (as cmp and diff have it).
int gErrorStatus = 1;

int errorExit(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "lumivex: error: %s\n", oneLine(message).c_str());
    return gErrorStatus;
}

// Flushes and closes standard output; a failure is an error like any other.
int finishStdout(int status) {
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const int error = errno;
    const bool closeFailed = std::fclose(stdout) != 0;
    if (failed || closeFailed) {
        std::fprintf(stderr, "lumivex: error: %s: cannot write: %s\n", kStdout,
                     std::strerror(error != 0 ? error : errno != 0 ? errno : EIO));
        return gErrorStatus;
    }
    return status;
}

void addPictureOptions(CLI::App& command, std::string& secondary, FrameSettings& settings, int& frames) {
    command.add_option("--secondary", secondary,
                       "picture for the secondary histogram (camera preview reads it); default: the same picture")
        ->check(existingFile());
    addFrameOptions(command, settings);
    command.add_option("--frames", frames,
                       "run the same frame this many times, 33,333 us apart, so ramps and smoothing settle")
        ->check(wholeNumberIn(1, 100000))
        ->capture_default_str();
}

void addCubeSizeOption(CLI::App& command, int& size) {
    command.add_option("--cube-size", size,
                       "points per axis of the .cube files: 17 (the engine's codes) or 33 or 65 (sampled from them "
                       "by tetrahedral interpolation)")
        ->check(oneOf({"17", "33", "65"}))
        ->capture_default_str();
}

// --max-pixels on the commands that read pictures.
void addMaxPixelsOption(CLI::App& command, long long& pixels) {
    command.add_option("--max-pixels", pixels,
                       "read pictures of at most this many pixels (width x height); larger ones are refused from "
                       "their header")
        ->check(wholeNumberIn(1, 1LL << 40))
        ->capture_default_str();
}

// The options that shape the engine's run from a picture, which curve
// --cube does without.
const char* const kPictureOptions[] = {"--secondary", "--frames", "--mode", "--status", "--zoom", "--cap-level",
                                       "--scene", "--raise-baseline", "--video-max-ratio", "--in-gamut",
                                       "--out-gamut", "--ratio", "--flag"};

// `lumivex help [COMMAND]`: the description of the tool or of one command.
int help(const CLI::App& app, const std::vector<std::string>& args) {
    if (args.size() > 2) return errorExit("help: give at most one command");
    if (args.size() == 1) {
        std::fputs(app.help().c_str(), stdout);
        return finishStdout(0);
    }
    const std::vector<std::string> commands = commandNames(app);
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->get_name() == args[1]) {
            std::fputs(command->help("lumivex").c_str(), stdout);
            return finishStdout(0);
        }
    const std::string list = [&] {
        std::string text;
        for (const std::string& c : commands) text += (text.empty() ? "" : ", ") + c;
        return text;
    }();
    std::string near;
    if (const auto found = nearest(args[1], commands)) near = " (did you mean '" + *found + "'?)";
    return errorExit("help: unknown command '" + args[1] + "'" + near + "; the commands are " + list);
}

}  // namespace

int main(int argc, char** argv) {
    reserveStandardStreams();
    removeStagedFilesOnSignals();

    CLI::App app{
        "lumivex: runs the Lumivex engine on a workstation.\n"
        "Feed it a picture or a recorded sequence of frame metadata, see the picture the LUT makes,\n"
        "export the LUT as .cube, compare .cube files and plot the tone curve."};
    app.set_version_flag("--version", std::string("lumivex ") + LUMIVEX_VERSION);
    app.name("lumivex");
    app.require_subcommand(1);
    app.footer("lumivex help COMMAND describes one command.");
    bool log = false;
    long long maxPixels = static_cast<long long>(kDefaultMaxPicturePixels);

    // preview
    PreviewRequest preview;
    std::string previewPicture, previewSecondary, previewPrefix, previewFile, sideFile, cubeFile, curveFile;
    CLI::App* previewCommand = app.add_subcommand("preview", "one picture through the engine: preview, side-by-side, .cube");
    previewCommand->footer(
        "Writes PREFIX.preview.png (the picture through the LUT by tetrahedral interpolation, 16-bit),\n"
        "PREFIX.side-by-side.png (left: the original as SDR content at SDR white on the raised display,\n"
        "right: the LUT's output; both relative to the display's peak, for an ordinary monitor) and\n"
        "PREFIX.cube (the LUT). The histogram is the 8-bit BT.601 luma of the picture.");
    previewCommand->add_option("picture", previewPicture, "PNG or JPEG picture")->required();
    addPictureOptions(*previewCommand, previewSecondary, preview.settings, preview.frames);
    previewCommand->add_option("--out", previewPrefix, "prefix of the output files (default: the picture's name)");
    previewCommand->add_option("--preview-file", previewFile, "path of the preview PNG");
    previewCommand->add_option("--side-by-side-file", sideFile, "path of the side-by-side PNG");
    previewCommand->add_option("--cube-file", cubeFile, "path of the .cube file");
    previewCommand->add_option("--curve-file", curveFile, "also plot the tone curve to this SVG file");
    addCubeSizeOption(*previewCommand, preview.cubeSize);
    uint32_t previewFit = 0;
    previewCommand
        ->add_option("--fit", previewFit,
                     "scale the pictures written down to fit in PIXELS x PIXELS (the histogram is still the whole "
                     "picture's), as explore shows them")
        ->option_text("PIXELS")
        ->check(wholeNumberIn(1, 65535));
    std::string previewHdr;
    previewCommand
        ->add_option("--hdr", previewHdr,
                     "also write PREFIX.hdr.avif and PREFIX.hdr-side-by-side.avif, the HDR rendition in PQ "
                     "(default) or HLG; give it after the picture")
        ->expected(0, 1)
        ->check(oneOf({"pq", "hlg"}));
    previewCommand
        ->add_option("--sdr-white", preview.sdrWhite,
                     "luminance of SDR white in cd/m^2 for the HDR rendition; the raised panel's peak is this / ratio")
        ->capture_default_str();
    std::string previewGainMap, gainMapChannels = "3", gainMapResolution = "full";
    previewCommand
        ->add_option("--gain-map", previewGainMap,
                     "also write an Ultra HDR JPEG (default PREFIX.gain-map.jpg): the picture with a gain map to the "
                     "LUT output, shown by each display as far as its headroom goes; give it after the picture")
        ->expected(0, 1)
        ->option_text("[FILE.jpg]");
    previewCommand
        ->add_option("--gain-map-channels", gainMapChannels,
                     "3: a gain per colour channel; 1: one gain on luminance (a smaller map)")
        ->check(oneOf({"1", "3"}))
        ->capture_default_str();
    previewCommand
        ->add_option("--gain-map-resolution", gainMapResolution,
                     "full: a gain a pixel; quarter: half the width and height (a gain per 2 x 2 pixels)")
        ->check(oneOf({"full", "quarter"}))
        ->capture_default_str();
    addMaxPixelsOption(*previewCommand, maxPixels);
    previewCommand->add_flag("--log", log, "print the engine's trace lines to standard error");

    // replay
    std::string replayFile, replayFormat = "csv", lutFrames, lutDir = ".", plotFile;
    int replayCubeSize = 17;
    CLI::App* replayCommand =
        app.add_subcommand("replay", "recorded frames through one context, listed frame by frame");
    replayCommand->footer(
        "Runs recorded frames (JSON lines) through one context in order, the engine's clock following\n"
        "the time stamps, and lists each frame: frame,line,time,rc,recalculated,immediate,boostRatio,\n"
        "headroom,checksum (64-bit FNV-1a of outputLut),lutChange (mean absolute change of outputLut's\n"
        "codes in that frame).\n"
        "One frame a line: {\"time\": us, \"ratio\": 0.5, \"status\": 3, \"histogram\": [256 counts] or\n"
        "\"picture.png\"}; optional: flag, mode, zoom, capLevel, scene, raiseBaseline, videoMaxRatio,\n"
        "inGamut, outGamut, secondaryHistogram. The file is read and run line by line.\n"
        "recalculated and immediate: as the engine reports the call (immediate: 501,000 us or more\n"
        "since the previous accepted frame, or frame status 1); checked against the observation that\n"
        "an immediate frame is recalculated and ends with outputLut equal to targetLut (a mismatch is\n"
        "noted on stderr).");
    replayCommand->add_option("frames", replayFile, "JSON-lines file of frames")->required();
    replayCommand->add_option("--format", replayFormat, "listing format: csv or json (one object a line)")
        ->check(oneOf({"csv", "json"}))
        ->capture_default_str();
    replayCommand->add_option("--lut-frames", lutFrames, "write outputLut after these frames, e.g. 0,10,20-30");
    replayCommand->add_option("--lut-dir", lutDir, "directory of the frame-NNNNNN.cube files")
        ->check(existingDirectory())
        ->capture_default_str();
    addCubeSizeOption(*replayCommand, replayCubeSize);
    replayCommand->add_option("--plot", plotFile,
                              "draw the run as an SVG: boostRatio, headroom, the video ramp, recalculated and "
                              "immediate frames, and the LUT change per frame");
    replayCommand->add_flag("--log", log, "print the engine's trace lines to standard error");

    // curve
    CurveRequest curve;
    CLI::App* curveCommand = app.add_subcommand("curve", "the tone response of the LUT as an SVG plot");
    curveCommand->footer(
        "Plots the tone response (SVG): for the neutral grid points, the input SDR level against the\n"
        "output level relative to SDR white on the raised display, beside the identity line.\n"
        "From a picture run through the engine (with the same options as preview), or from a .cube file.");
    curveCommand->add_option("picture", curve.picture, "PNG or JPEG picture to run through the engine");
    addPictureOptions(*curveCommand, curve.secondary, curve.settings, curve.frames);
    curveCommand->add_option("--cube", curve.cube, "plot this .cube file instead")->check(existingFile());
    curveCommand->add_option("--headroom", curve.headroom,
                             "display headroom the LUT was made for (required with --cube; default: the engine's)")
        ->check(finiteBetween(1.0, 1000.0));
    curveCommand->add_option("-o,--output", curve.output, "SVG file to write")->capture_default_str();
    addMaxPixelsOption(*curveCommand, maxPixels);
    curveCommand->add_flag("--log", log, "print the engine's trace lines to standard error");

    // apply
    std::string applyCube, applyPicture, applyOutput, applyInterpolation = "tetrahedral";
    CLI::App* applyCommand = app.add_subcommand("apply", "a .cube file applied to a picture");
    applyCommand->footer(
        "Applies any .cube file (3D, 1D or a 1D shaper then 3D; only the result is clamped to 0..1) to a picture\n"
        "by tetrahedral interpolation (or trilinear with --interp trilinear); writes a 16-bit PNG.");
    applyCommand->add_option("cube", applyCube, ".cube file")->required();
    applyCommand->add_option("picture", applyPicture, "PNG or JPEG picture")->required();
    applyCommand->add_option("-o,--output", applyOutput, "PNG file to write")->required();
    applyCommand->add_option("--interp", applyInterpolation, "interpolation: tetrahedral or trilinear")
        ->check(oneOf({"tetrahedral", "trilinear"}))
        ->capture_default_str();
    addMaxPixelsOption(*applyCommand, maxPixels);

    // diff
    std::string diffA, diffB;
    CLI::App* diffCommand = app.add_subcommand("diff", "two .cube files compared, in 10-bit codes");
    diffCommand->footer(
        "Prints the largest and the mean absolute difference per channel in 10-bit codes (value x 1023).\n"
        "Tables of one size are compared entry by entry; otherwise at the grid points of the larger,\n"
        "the other interpolated tetrahedrally.\n"
        "Exit status: 0 the files are the same (within --max), 1 they differ, 2 an error (as cmp and diff).");
    diffCommand->add_option("a", diffA, "first .cube file")->required();
    diffCommand->add_option("b", diffB, "second .cube file")->required();
    double diffMax = 0;
    diffCommand->add_option("--max", diffMax, "exit 1 when the largest difference exceeds CODES (default 0)")
        ->option_text("CODES")
        ->check(finiteBetween(0.0, 65535.0));

    // video
    VideoRequest video;
    video.settings = defaultVideoSettings();
    std::string videoInput, videoOutput, videoSecondary, videoCsv, videoCodec = "hevc", videoSide, videoPlot, videoTrack;
    CLI::App* videoCommand = app.add_subcommand("video", "a clip through the engine frame by frame");
    videoCommand->footer(
        "Decodes the clip (anything libavformat opens), and for every frame takes the histogram as\n"
        "preview does, runs the engine with its clock at the frame's presentation time, applies\n"
        "outputLut by tetrahedral interpolation and encodes the result: 10-bit HEVC (libx265) in\n"
        "MP4 by default, or lossless FFV1 with 16-bit RGB in Matroska (--codec ffv1).\n"
        "The default status is 3 here, so the engine's recalculation and smoothing show.");
    // libavformat opens the clip, and says why when it cannot: the name
    // may be a pattern, a URL or standard input.
    videoCommand
        ->add_option("clip", videoInput,
                     "video clip: a file, - or pipe: for standard input, an image sequence (img%03d.png), a URL")
        ->required();
    videoCommand
        ->add_option("--out", videoOutput,
                     "clip to write (.mp4, .mkv, .mov or .nut; .mkv for ffv1); - for standard output "
                     "with --format mkv or nut")
        ->required();
    std::string videoFormat;
    videoCommand->add_option("--format", videoFormat, "container of the outputs whatever their names")
        ->check(oneOf({"mkv", "nut", "mp4", "mov"}));
    videoCommand->add_flag("--keep-fields", video.keepFields,
                           "process interlaced frames as they are (default: deinterlace them with bwdif)");
    videoCommand->add_flag("--assume-sdr", video.assumeSdr, "process an HDR clip (PQ or HLG) as if it were SDR");
    videoCommand->add_flag("--allow-short", video.allowShort,
                           "take a truncated clip as far as it decodes instead of refusing it");
    videoCommand->add_option("--side-by-side", videoSide,
                             "also write a clip of the original as SDR on the raised display (left) beside the "
                             "LUT's output (right), both relative to the display's peak");
    videoCommand->add_option("--csv", videoCsv, "also list every frame as replay does (CSV)");
    videoCommand->add_option("--plot", videoPlot, "also draw the run as replay --plot does (SVG)");
    videoCommand->add_option("--ratio-track", videoTrack,
                             "JSON lines {\"time\": us from the clip's start, \"ratio\": ..., any other metadata "
                             "field}: each line changes the settings from its time on")
        ->check(existingFile());
    videoCommand->add_option("--codec", videoCodec, "hevc (10-bit, libx265) or ffv1 (lossless 16-bit RGB)")
        ->check(oneOf({"hevc", "ffv1"}))
        ->capture_default_str();
    videoCommand->add_option("--secondary", videoSecondary,
                             "picture for the secondary histogram of every frame; default: the frame itself")
        ->check(existingFile());
    addFrameOptions(*videoCommand, video.settings);
    std::string videoHdr;
    videoCommand
        ->add_option("--hdr", videoHdr,
                     "write the HDR rendition instead: HEVC Main10 (HDR10) in PQ (default) or HLG, with the "
                     "side-by-side in HDR too; give it after the clip")
        ->expected(0, 1)
        ->check(oneOf({"pq", "hlg"}));
    videoCommand
        ->add_option("--sdr-white", video.sdrWhite,
                     "luminance of SDR white in cd/m^2 for the HDR rendition; the raised panel's peak is this / ratio")
        ->capture_default_str();
    videoCommand
        ->add_option("--preset", video.encoding.preset, "libx265's preset (HEVC): ultrafast ... placebo")
        ->check(oneOf({std::begin(kX265Presets), std::end(kX265Presets)}))
        ->capture_default_str();
    videoCommand->add_option("--crf", video.encoding.crf, "libx265's constant rate factor (HEVC), 0 (best) to 51")
        ->check(finiteBetween(0.0, 51.0))
        ->capture_default_str();
    videoCommand
        ->add_option("--threads", video.encoding.threads,
                     "the most threads decoding, the conversions, the LUT and encoding each use; 0: one a core")
        ->check(wholeNumberIn(0, 256))
        ->capture_default_str();
    videoCommand->add_flag("--log", log, "print the engine's trace lines to standard error");

    // explore
    ExploreServerOptions explore;
    std::vector<std::string> exploreFiles;
    double exploreUploadMegabytes = static_cast<double>(explore.maxUploadBytes >> 20);
    CLI::App* exploreCommand =
        app.add_subcommand("explore", "a local web page: the picture, curve and figures follow the controls");
    exploreCommand->footer(
        "Serves a page on which every metadata option of preview is a control; each change runs the\n"
        "engine as preview does (one initItm, one frame) and shows the side-by-side, the tone curve and\n"
        "the frame's figures (as replay lists them). Recordings (.jsonl) and clips get a frame scrubber:\n"
        "each frame is shown after the frames before it, at their time stamps. The built-in sample\n"
        "photographs are offered too, and pictures can be dropped onto the page. Ctrl-C ends it.");
    exploreCommand->add_option("files", exploreFiles, "PNG or JPEG pictures, .jsonl recordings and video clips to offer")
        ->check(existingFile());
    exploreCommand->add_option("--port", explore.port, "TCP port; 0 takes any free one")
        ->check(wholeNumberIn(0, 65535))
        ->capture_default_str();
    exploreCommand
        ->add_option("--listen", explore.address,
                     "address to listen on; anything but the loopback address opens the page to others")
        ->capture_default_str();
    exploreCommand->add_option("--upload-limit", exploreUploadMegabytes, "largest picture taken by upload, in MB")
        ->check(finiteBetween(0.001, 4096))
        ->capture_default_str();
    exploreCommand
        ->add_option("--allow-host", explore.allowedHosts,
                     "another name the server answers to (a name of this machine); may be given again")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    bool exploreNoSamples = false;
    exploreCommand->add_flag("--no-samples", exploreNoSamples, "offer only the files given and uploads");
    addMaxPixelsOption(*exploreCommand, maxPixels);

    // Mistakes on the command line are named in the tool's words before the
    // parser sees them: an unknown command or option (with the nearest
    // known one), a missing value, an option given twice, an extra argument.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "diff") gErrorStatus = 2;
    if (!args.empty() && args[0] == "help") return help(app, args);
    if (const auto fault = commandLineFault(app, args)) return errorExit(*fault);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return finishStdout(app.exit(e));
    } catch (const CLI::CallForAllHelp& e) {
        return finishStdout(app.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return finishStdout(app.exit(e));
    } catch (const CLI::ParseError& e) {
        return errorExit(describeParseError(app, e));
    }

    try {
        if (log) echoEngineLog(stderr);
        setMaxPicturePixels(static_cast<uint64_t>(maxPixels));
        if (previewCommand->parsed()) warnAboutSettings(*previewCommand, preview.settings);
        if (videoCommand->parsed()) warnAboutSettings(*videoCommand, video.settings);
        if (curveCommand->parsed()) {
            if (curve.cube.empty()) {
                warnAboutSettings(*curveCommand, curve.settings);
            } else {
                for (const char* option : kPictureOptions)
                    if (curveCommand->get_option(option)->count() != 0)
                        warnOnce(option, std::string(option) + " has no effect with --cube: the file is plotted as it is");
            }
        }
        if (previewCommand->parsed()) {
            preview.picture = previewPicture;
            if (!previewSecondary.empty()) preview.secondaryPicture = previewSecondary;
            preview.previewPath = previewFile;
            preview.sideBySidePath = sideFile;
            preview.cubePath = cubeFile;
            if (!curveFile.empty()) preview.curvePath = curveFile;
            if (previewCommand->count("--fit") != 0) preview.fit = previewFit;
            if (previewCommand->count("--hdr") != 0) preview.hdr = previewHdr == "hlg" ? HdrTransfer::Hlg : HdrTransfer::Pq;
            else if (previewCommand->count("--sdr-white") != 0)
                warnOnce("sdr-white", "--sdr-white has no effect without --hdr");
            if (previewCommand->count("--gain-map") != 0) {
                preview.gainMap = true;
                preview.gainMapPath = previewGainMap;
                preview.gainMapOptions.channels = gainMapChannels == "1" ? 1 : 3;
                preview.gainMapOptions.resolution =
                    gainMapResolution == "quarter" ? GainMapResolution::Quarter : GainMapResolution::Full;
            } else {
                for (const char* option : {"--gain-map-channels", "--gain-map-resolution"})
                    if (previewCommand->count(option) != 0)
                        warnOnce(option, std::string(option) + " has no effect without --gain-map");
            }
            setDefaultOutputs(preview, previewPrefix.empty() ? fs::path(previewPicture).stem() : fs::path(previewPrefix));
            runPreview(preview, stdout, kStdout);
        } else if (replayCommand->parsed()) {
            ReplayOptions options;
            options.format = replayFormat == "json" ? ListingFormat::JsonLines : ListingFormat::Csv;
            options.lutDirectory = lutDir;
            options.cubeSize = replayCubeSize;
            options.outName = kStdout;
            if (!plotFile.empty()) options.plot = plotFile;
            if (!lutFrames.empty()) {
                try {
                    options.lutFrames = parseFrameList(lutFrames);
                } catch (const std::invalid_argument& e) {
                    throw ToolError(std::string("--lut-frames: ") + e.what());
                }
            }
            ReplayReader frames(replayFile);
            runReplay(frames, options, stdout, stderr);
        } else if (curveCommand->parsed()) {
            runCurve(curve, stdout, kStdout);
        } else if (applyCommand->parsed()) {
            applyCubeFile(applyCube, applyPicture, applyOutput,
                          applyInterpolation == "trilinear" ? Interpolation::Trilinear : Interpolation::Tetrahedral,
                          stdout, kStdout);
        } else if (videoCommand->parsed()) {
            video.input = videoInput;
            video.output = videoOutput;
            if (!videoSecondary.empty()) video.secondaryPicture = videoSecondary;
            if (!videoCsv.empty()) video.csv = videoCsv;
            if (!videoSide.empty()) video.sideBySide = videoSide;
            if (!videoPlot.empty()) video.plot = videoPlot;
            if (!videoTrack.empty()) video.track = videoTrack;
            video.codec = videoCodec == "ffv1" ? VideoCodec::Ffv1 : VideoCodec::Hevc10;
            if (!videoFormat.empty()) video.format = videoFormat;
            video.presetOrCrfGiven = videoCommand->count("--preset") + videoCommand->count("--crf") != 0;
            if (videoCommand->count("--hdr") != 0) video.hdr = videoHdr == "hlg" ? HdrTransfer::Hlg : HdrTransfer::Pq;
            else if (videoCommand->count("--sdr-white") != 0)
                warnOnce("sdr-white", "--sdr-white has no effect without --hdr");
            runVideo(video, stdout, kStdout);
        } else if (exploreCommand->parsed()) {
            for (const std::string& file : exploreFiles) explore.files.emplace_back(file);
            explore.samples = !exploreNoSamples;
            explore.maxUploadBytes = static_cast<size_t>(exploreUploadMegabytes * 1048576.0);
            explore.maxUploadTotalBytes = 16 * explore.maxUploadBytes;
            return finishStdout(runExplore(explore, stdout, kStdout));
        } else if (diffCommand->parsed()) {
            return finishStdout(runDiff(diffA, diffB, diffMax, stdout, kStdout));
        }
    } catch (const std::exception& e) {
        return errorExit(e.what());
    }
    return finishStdout(0);
}
