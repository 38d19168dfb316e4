#include "commands/shared_options.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>

#include "media/picture_reader.h"
#include "session/log_capture.h"

namespace lumivex::tool {

void applySharedOptions(const SharedOptions& shared) {
    if (shared.log) echoEngineLog(stderr);
    setMaxPicturePixels(static_cast<uint64_t>(shared.maxPixels));
}

void addLogOption(CLI::App& command, SharedOptions& shared) {
    command.add_flag("--log", shared.log, "print the engine's trace lines to standard error");
}

void addMaxPixelsOption(CLI::App& command, SharedOptions& shared) {
    command.add_option("--max-pixels", shared.maxPixels,
                       "read pictures of at most this many pixels (width x height); larger ones are refused from "
                       "their header")
        ->check(wholeNumberIn(1, 1LL << 40))
        ->capture_default_str();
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

void addSdrWhiteOption(CLI::App& command, double& sdrWhite) {
    command
        .add_option("--sdr-white", sdrWhite,
                    "luminance of SDR white in cd/m^2 for the HDR rendition; the raised panel's peak is this / ratio")
        ->capture_default_str();
}

}  // namespace lumivex::tool
