// Frame settings that change over time, from a JSON-lines file: one object a
// line with "time" (microseconds from the start of the clip) and any of the
// fields of a replay line that set frame settings (ratio, flag, mode,
// status, zoom, capLevel, scene, raiseBaseline, videoMaxRatio, inGamut,
// outGamut). Each line changes the fields it names from its time on; lines
// come in order of time. The file is read as the clip plays.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "session/metadata_options.h"

namespace lumivex::tool {

class SettingsTrack {
public:
    // `base`: the settings before the first line applies.
    SettingsTrack(const std::filesystem::path& path, const FrameSettings& base);

    // The settings in force at `micros` (which must not go backwards).
    // Throws ToolError "FILE:LINE: field 'NAME': ..." for a bad line.
    const FrameSettings& at(int64_t micros);

private:
    bool readAhead();

    std::string name_;
    std::ifstream in_;
    long line_ = 0;
    FrameSettings current_;
    std::optional<nlohmann::json> pending_;
    long pendingLine_ = 0;
    int64_t pendingTime_ = 0;
    bool haveTime_ = false;
    int64_t lastTime_ = 0;
};

}  // namespace lumivex::tool
