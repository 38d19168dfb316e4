// lumivex: the engine on a workstation. Subcommands preview, replay, curve
// and apply; "lumivex COMMAND --help" describes each.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "lumivex/cube_file.h"
#include "lumivex/curve_plot.h"
#include "lumivex/engine_log.h"
#include "lumivex/histogram_from_image.h"
#include "lumivex/metadata_options.h"
#include "lumivex/picture_frames.h"
#include "lumivex/png_io.h"
#include "lumivex/preview.h"
#include "lumivex/replay.h"
#include "lumivex/staged_file.h"
#include "lumivex/tetrahedral.h"
#include "lumivex/tool_error.h"

namespace fs = std::filesystem;
using namespace lumivex::tool;

namespace {

struct CurveRequest {
    std::string picture;
    std::string secondary;
    FrameSettings settings;
    int frames = 1;
    std::string cube;
    std::optional<double> headroom;
    std::string output = "curve.svg";
};

void runCurve(const CurveRequest& request) {
    if (!request.cube.empty()) {
        if (!request.picture.empty()) throw ToolError("curve: give a picture or --cube, not both");
        if (!request.headroom) throw ToolError("curve: --cube needs --headroom (the headroom the LUT was built for)");
        const LutCodes lut = codesFromCube(readCubeFile(request.cube), request.cube);
        const std::string svg = curveSvg(neutralCurve(lut, *request.headroom), *request.headroom,
                                         "Tone response of " + fs::path(request.cube).filename().string());
        writeTextFile(request.output, svg);
    } else {
        if (request.picture.empty()) throw ToolError("curve: give a picture or --cube");
        const LumaHistogram primary = histogramFromImage(readPng(request.picture));
        const LumaHistogram secondary =
            request.secondary.empty() ? primary : histogramFromImage(readPng(request.secondary));
        const PictureRun run = runPictureFrames(primary, secondary, request.settings, request.frames);
        const double headroom = request.headroom.value_or(run.session->context().headroom);
        const std::string svg = curveSvg(neutralCurve(run.session->outputLut(), headroom), headroom,
                                         "Tone response for " + fs::path(request.picture).filename().string());
        writeTextFile(request.output, svg);
        std::printf("frame %d: %s\n", request.frames - 1, describeOutcome(run.last).c_str());
    }
    std::printf("wrote %s\n", request.output.c_str());
}

void addPictureOptions(CLI::App& command, std::string& secondary, FrameSettings& settings, int& frames) {
    command.add_option("--secondary", secondary,
                       "picture for the secondary histogram (camera preview reads it); default: the same picture")
        ->check(CLI::ExistingFile);
    addFrameOptions(command, settings);
    command.add_option("--frames", frames,
                       "run the same frame this many times, 33,333 us apart, so ramps and smoothing settle")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "lumivex: runs the Lumivex engine on a workstation.\n"
        "Feed it a picture or a recorded sequence of frame metadata, see the picture the LUT makes,\n"
        "export the LUT as .cube and plot the tone curve."};
    app.require_subcommand(1);
    bool log = false;

    // preview
    PreviewRequest preview;
    std::string previewPicture, previewSecondary, previewPrefix, previewFile, sideFile, cubeFile, curveFile;
    CLI::App* previewCommand = app.add_subcommand("preview", "one picture through the engine: preview, side-by-side, .cube");
    previewCommand->footer(
        "Writes PREFIX.preview.png (the picture through the LUT by tetrahedral interpolation, 16-bit),\n"
        "PREFIX.side-by-side.png (left: the original as SDR content at SDR white on the raised display,\n"
        "right: the LUT's output; both relative to the display's peak, for an ordinary monitor) and\n"
        "PREFIX.cube (the LUT). The histogram is the 8-bit BT.601 luma of the picture.");
    previewCommand->add_option("picture", previewPicture, "PNG picture (8 or 16 bits)")->required();
    addPictureOptions(*previewCommand, previewSecondary, preview.settings, preview.frames);
    previewCommand->add_option("--out", previewPrefix, "prefix of the output files (default: the picture's name)");
    previewCommand->add_option("--preview-file", previewFile, "path of the preview PNG");
    previewCommand->add_option("--side-by-side-file", sideFile, "path of the side-by-side PNG");
    previewCommand->add_option("--cube-file", cubeFile, "path of the .cube file");
    previewCommand->add_option("--curve-file", curveFile, "also plot the tone curve to this SVG file");
    previewCommand->add_flag("--log", log, "print the engine's trace lines to standard error");

    // replay
    std::string replayFile, replayFormat = "csv", lutFrames, lutDir = ".";
    CLI::App* replayCommand =
        app.add_subcommand("replay", "recorded frames through one context, listed frame by frame");
    replayCommand->footer(
        "Runs recorded frames (JSON lines) through one context in order, the engine's clock following\n"
        "the time stamps, and lists each frame: frame,line,time,rc,recalculated,immediate,boostRatio,\n"
        "headroom,checksum (64-bit FNV-1a of outputLut).\n"
        "One frame a line: {\"time\": us, \"ratio\": 0.5, \"status\": 3, \"histogram\": [256 counts] or\n"
        "\"picture.png\"}; optional: flag, mode, zoom, capLevel, scene, raiseBaseline, videoMaxRatio,\n"
        "inGamut, outGamut, secondaryHistogram.\n"
        "recalculated: the engine logged \"=====reCalculate Lut\" in that call. immediate: the engine's\n"
        "rule, 501,000 us or more since the previous accepted frame (the context's lastFrameTime) or\n"
        "frame status 1 (as the engine logged it); checked against the observation that such a frame\n"
        "is recalculated and ends with outputLut equal to targetLut (a mismatch is noted on stderr).");
    replayCommand->add_option("frames", replayFile, "JSON-lines file of frames")->required();
    replayCommand->add_option("--format", replayFormat, "listing format: csv or json (one object a line)")
        ->check(CLI::IsMember({"csv", "json"}))
        ->capture_default_str();
    replayCommand->add_option("--lut-frames", lutFrames, "write outputLut after these frames, e.g. 0,10,20-30");
    replayCommand->add_option("--lut-dir", lutDir, "directory of the frame-NNNNNN.cube files")
        ->check(CLI::ExistingDirectory)
        ->capture_default_str();
    replayCommand->add_flag("--log", log, "print the engine's trace lines to standard error");

    // curve
    CurveRequest curve;
    CLI::App* curveCommand = app.add_subcommand("curve", "the tone response of the LUT as an SVG plot");
    curveCommand->footer(
        "Plots the tone response (SVG): for the neutral grid points, the input SDR level against the\n"
        "output level relative to SDR white on the raised display, beside the identity line.\n"
        "From a picture run through the engine (with the same options as preview), or from a .cube file.");
    curveCommand->add_option("picture", curve.picture, "PNG picture to run through the engine");
    addPictureOptions(*curveCommand, curve.secondary, curve.settings, curve.frames);
    curveCommand->add_option("--cube", curve.cube, "plot this .cube file instead")->check(CLI::ExistingFile);
    curveCommand->add_option("--headroom", curve.headroom,
                             "display headroom the LUT was made for (required with --cube; default: the engine's)")
        ->check(CLI::Range(1.0, 1000.0));
    curveCommand->add_option("-o,--output", curve.output, "SVG file to write")->capture_default_str();
    curveCommand->add_flag("--log", log, "print the engine's trace lines to standard error");

    // apply
    std::string applyCube, applyPicture, applyOutput;
    CLI::App* applyCommand = app.add_subcommand("apply", "a .cube file applied to a picture");
    applyCommand->footer(
        "Applies a 17-point .cube file of 10-bit codes (as written by this tool) to a picture by\n"
                 "tetrahedral interpolation; writes a 16-bit PNG.");
    applyCommand->add_option("cube", applyCube, ".cube file")->required();
    applyCommand->add_option("picture", applyPicture, "PNG picture")->required();
    applyCommand->add_option("-o,--output", applyOutput, "PNG file to write")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    try {
        if (log) echoEngineLog(stderr);
        if (previewCommand->parsed()) {
            preview.picture = previewPicture;
            if (!previewSecondary.empty()) preview.secondaryPicture = previewSecondary;
            preview.previewPath = previewFile;
            preview.sideBySidePath = sideFile;
            preview.cubePath = cubeFile;
            if (!curveFile.empty()) preview.curvePath = curveFile;
            setDefaultOutputs(preview, previewPrefix.empty() ? fs::path(previewPicture).stem() : fs::path(previewPrefix));
            runPreview(preview, stdout);
        } else if (replayCommand->parsed()) {
            ReplayOptions options;
            options.format = replayFormat == "json" ? ListingFormat::JsonLines : ListingFormat::Csv;
            options.lutDirectory = lutDir;
            if (!lutFrames.empty()) {
                try {
                    options.lutFrames = parseFrameList(lutFrames);
                } catch (const std::invalid_argument& e) {
                    throw ToolError(std::string("--lut-frames: ") + e.what());
                }
            }
            runReplay(readReplayFile(replayFile), options, stdout, stderr);
        } else if (curveCommand->parsed()) {
            runCurve(curve);
        } else if (applyCommand->parsed()) {
            const LutCodes lut = codesFromCube(readCubeFile(applyCube), applyCube);
            writePngFile(applyLut(readPng(applyPicture), lut), applyOutput);
            std::printf("wrote %s\n", applyOutput.c_str());
        }
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "lumivex: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
