// The outputs of the video command checked before anything is read: where
// each goes, in which container, and where the report goes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "media/video_reader.h"
#include "video/video_request.h"

namespace lumivex::tool {

// Standard output as an output's path.
bool isStandardOutput(const std::filesystem::path& path);
// Where an output goes: standard output for "-", else the path.
std::filesystem::path outputTarget(const std::filesystem::path& path);
// An output's name in messages: "standard output" for "-".
std::string shownOutputName(const std::filesystem::path& path);

struct ClipOutputs {
    bool fromStdin = false;
    std::string inputName;  // "standard input" for that
    // A clip on standard output leaves the report to standard error.
    std::FILE* report = nullptr;
    std::string reportName;
    // The libavformat containers of --out and --side-by-side.
    std::string container, sideContainer;
};

// Refuses outputs that would overwrite an input, a container that cannot
// take the clip, a stream where a file is needed, and settings the engine
// refuses (ToolError); warns of an unconverted gamut pair.
ClipOutputs checkClipOutputs(const VideoRequest& request, std::FILE* report, const std::string& reportName);

// Refuses, once it is open, a clip the engine or the codec cannot take, and
// an HDR rendition that its codec and containers cannot carry.
void checkClip(const VideoRequest& request, const ClipOutputs& outputs, const VideoReader& reader);

}  // namespace lumivex::tool
