// The options several commands take, registered by each command on its own
// parser but bound to one value: the engine's trace, the largest picture,
// the engine's run from a picture and the size of the .cube files.
#pragma once

#include <string>

#include "media/picture_reader.h"
#include "session/metadata_options.h"

namespace CLI {
class App;
}

namespace lumivex::tool {

struct SharedOptions {
    bool log = false;  // --log: the engine's trace lines to standard error
    long long maxPixels = static_cast<long long>(kDefaultMaxPicturePixels);  // --max-pixels
};

// Puts the shared options in force for the run of the parsed command.
void applySharedOptions(const SharedOptions& shared);

// --log on a command that runs the engine.
void addLogOption(CLI::App& command, SharedOptions& shared);

// --max-pixels on a command that reads pictures.
void addMaxPixelsOption(CLI::App& command, SharedOptions& shared);

// --secondary, the metadata options and --frames: the engine's run from a
// picture, as preview and curve take it.
void addPictureOptions(CLI::App& command, std::string& secondary, FrameSettings& settings, int& frames);

// --cube-size on a command that writes .cube files.
void addCubeSizeOption(CLI::App& command, int& size);

// --sdr-white on a command that writes the HDR rendition.
void addSdrWhiteOption(CLI::App& command, double& sdrWhite);

}  // namespace lumivex::tool
