// Runs a recorded sequence through one context and lists what each frame did.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "session/replay_input.h"

namespace lumivex::tool {

enum class ListingFormat { Csv, JsonLines };

struct ReplayOptions {
    ListingFormat format = ListingFormat::Csv;
    std::set<size_t> lutFrames;                  // frame indices whose outputLut is written
    std::filesystem::path lutDirectory = ".";    // frame-NNNNNN.cube files go here
    int cubeSize = 17;                           // points per axis of those files
    std::optional<std::filesystem::path> plot;   // SVG plot of the whole run
    std::string outName = "standard output";     // `out` in write errors
};

// What one frame did, as listed.
struct ReplayRow {
    size_t frame = 0;
    long line = 0;
    int64_t time = 0;
    int returnCode = 0;
    bool recalculated = false;
    bool immediate = false;
    float boostRatio = 0;
    float headroom = 0;
    float rampedMaxRatio = 0;  // the engine's video maximum-ratio ramp after the frame
    double lutChange = 0;      // mean absolute change of outputLut's codes in this frame
    std::string checksum;
};

// "0,5,10-20" to a set of indices; throws std::invalid_argument.
std::set<size_t> parseFrameList(const std::string& text);

// The path of the LUT file of frame `index`.
std::filesystem::path lutFilePath(const std::filesystem::path& directory, size_t index);

// The mean absolute difference of two LUTs' codes (4913 x 3 of them).
double meanCodeChange(LutView before, LutView after);

// The listing's header (CSV only) and one line of it.
void writeListingHeader(ListingFormat format, std::FILE* out, const std::string& outName);
void writeListingLine(const ReplayRow& row, ListingFormat format, std::FILE* out, const std::string& outName);

// Reads the frames line by line and runs each as it comes, writing one
// listing line per frame to `out` (CSV with a header line, or one JSON
// object a line): frame, line, time, rc, recalculated, immediate,
// boostRatio, headroom, checksum of outputLut, lutChange. Rule/observation
// disagreements and warnings go to `notes`. The LUT files and the plot
// appear only when the whole replay has run; a bad line ends the run with
// the listing up to it.
void runReplay(ReplayReader& frames, const ReplayOptions& options, std::FILE* out, std::FILE* notes);

}  // namespace lumivex::tool
