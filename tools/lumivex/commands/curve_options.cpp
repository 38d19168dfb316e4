#include "commands/curve_options.h"

#include <CLI/CLI.hpp>

#include <string>

#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

// The options that shape the engine's run from a picture, which curve
// --cube does without.
const char* const kPictureOptions[] = {"--secondary", "--frames", "--mode", "--status", "--zoom", "--cap-level",
                                       "--scene", "--raise-baseline", "--video-max-ratio", "--in-gamut",
                                       "--out-gamut", "--ratio", "--flag"};

}  // namespace

void CurveCommandOptions::add(CLI::App& command, SharedOptions& shared) {
    command.footer(
        "Plots the tone response (SVG): for the neutral grid points, the input SDR level against the\n"
        "output level relative to SDR white on the raised display, beside the identity line.\n"
        "From a picture run through the engine (with the same options as preview), or from a .cube file.");
    command.add_option("picture", request_.picture, "PNG or JPEG picture to run through the engine");
    addPictureOptions(command, request_.secondary, request_.settings, request_.frames);
    command.add_option("--cube", request_.cube, "plot this .cube file instead")->check(existingFile());
    command.add_option("--headroom", request_.headroom,
                       "display headroom the LUT was made for (required with --cube; default: the engine's)")
        ->check(finiteBetween(1.0, 1000.0));
    command.add_option("-o,--output", request_.output, "SVG file to write")->capture_default_str();
    addMaxPixelsOption(command, shared);
    addLogOption(command, shared);
}

CurveRequest CurveCommandOptions::request(const CLI::App& command) const {
    if (request_.cube.empty()) {
        warnAboutSettings(command, request_.settings);
    } else {
        for (const char* option : kPictureOptions)
            if (command.get_option(option)->count() != 0)
                warnOnce(option, std::string(option) + " has no effect with --cube: the file is plotted as it is");
    }
    return request_;
}

int CurveCommandOptions::run(const CLI::App& command, const CommandOutput& out) {
    runCurve(request(command), out.file, out.name);
    return 0;
}

}  // namespace lumivex::tool
