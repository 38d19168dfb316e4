// Runs a recorded sequence through one context and lists what each frame did.
#pragma once

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lumivex/replay_input.h"

namespace lumivex::tool {

enum class ListingFormat { Csv, JsonLines };

struct ReplayOptions {
    ListingFormat format = ListingFormat::Csv;
    std::set<size_t> lutFrames;              // frame indices whose outputLut is written
    std::filesystem::path lutDirectory = ".";  // frame-NNNNNN.cube files go here
};

// "0,5,10-20" to a set of indices; throws std::invalid_argument.
std::set<size_t> parseFrameList(const std::string& text);

// The path of the LUT file of frame `index`.
std::filesystem::path lutFilePath(const std::filesystem::path& directory, size_t index);

// One listing line per frame to `out` (CSV with a header line, or one JSON
// object a line): frame, time, rc, recalculated, immediate, boostRatio,
// headroom, checksum of outputLut. Rule/observation disagreements go to
// `notes`. The LUT files appear only when the whole replay has run.
void runReplay(const std::vector<ReplayFrame>& frames, const ReplayOptions& options, std::FILE* out,
               std::FILE* notes);

}  // namespace lumivex::tool
