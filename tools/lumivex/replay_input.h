// A recorded sequence of frames as JSON lines, one frame an object a line:
//   {"time": 1000000, "ratio": 0.5, "status": 3, "histogram": [256 counts]}
// Required: time (us, whole number), ratio (brightness ratio), status,
// histogram. Optional: flag (default 0), mode (default "video"), zoom,
// capLevel, scene, raiseBaseline, videoMaxRatio, inGamut, outGamut (defaults
// as for preview), secondaryHistogram (default: the primary one). A histogram
// is an array of 256 whole counts or the path of a PNG picture, relative to
// the directory of the file. Blank lines are skipped (they still count as
// lines). Unknown fields are errors.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lumivex/engine_session.h"

namespace lumivex::tool {

struct ReplayFrame {
    long line = 0;  // line number in the file
    FrameCall call;
};

// Histograms of pictures already read, by path.
using PictureHistograms = std::map<std::string, LumaHistogram>;

// Parses one line; `file` names the file in errors and `directory` anchors
// picture paths. Throws ToolError "FILE:LINE: field 'NAME': ...".
ReplayFrame parseReplayLine(const std::string& text, const std::string& file, long line,
                            const std::filesystem::path& directory, PictureHistograms& pictures);

// Reads and checks the whole file before anything runs.
std::vector<ReplayFrame> readReplayFile(const std::filesystem::path& path);

}  // namespace lumivex::tool
