// Video clips through libavformat, libavcodec and libswscale: frames
// decoded to 8-bit RGB with their presentation times, and frames of 16-bit
// RGB encoded into a new file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/colour_tags.h"
#include "media/hdr_rendition.h"

namespace lumivex::tool {

// The best video stream of a clip, frame by frame in presentation order.
class VideoReader {
public:
    // Throws ToolError naming the file when it cannot be opened or has no
    // video stream. The decoder and the conversion to RGB use up to
    // `threads` threads each (0: as many as the machine has).
    explicit VideoReader(const std::filesystem::path& path, unsigned threads = 0);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    uint32_t width() const;
    uint32_t height() const;
    // The stream's time base (num/den seconds) and an estimate of its frame
    // count (0 when unknown).
    int timeBaseNum() const;
    int timeBaseDen() const;
    double frameRate() const;
    int64_t frameCountEstimate() const;

    // The next frame as width x height x 3 samples 0..255 (rows from the top)
    // and its presentation time in microseconds from the clip's start;
    // false after the last. Throws ToolError when the clip is corrupt.
    bool next(std::vector<uint16_t>& rgb, int64_t& micros, int64_t& pts);

private:
    struct State;
    std::unique_ptr<State> state_;
};

enum class VideoCodec { Hevc10, Ffv1 };

// How hard the encoder works: libx265's preset and constant rate factor
// (HEVC only), and the most threads the encoder and the conversion to its
// format use (0: as many as the machine has).
struct VideoEncoding {
    std::string preset = "fast";
    double crf = 16;
    unsigned threads = 0;
};

// libx265's presets, fastest first.
inline constexpr const char* kX265Presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                               "medium",    "slow",      "slower",   "veryslow", "placebo"};

// What an HDR10 (or HLG) stream says about the display it was made for and
// its light: the mastering display's primaries and white, its peak and
// black (cd/m^2), and the content's MaxCLL and MaxFALL (cd/m^2).
struct HdrStreamMetadata {
    Chromaticities mastering{};
    double maxLuminance = 0, minLuminance = 0;
    unsigned maxCll = 0, maxFall = 0;
};

// Encodes frames of 16-bit RGB (0..65535) into `path` (the container from
// `containerName`, e.g. "mp4" or "matroska"): HEVC 10-bit 4:2:0 through
// libx265, or FFV1 with 16-bit RGB kept exactly; the stream is tagged with
// `tags`' primaries and transfer (its matrix and range follow the codec).
// With `hdr` (HEVC only) the samples given are BT.2020 R'G'B' signals
// (PQ or HLG, 65535 = 1.0), converted with the BT.2020 non-constant
// luminance matrix to limited range, and the stream carries the mastering
// display and content light levels, in the HEVC SEI (through libx265) and
// as the container's stream side data.
class VideoWriter {
public:
    VideoWriter(const std::filesystem::path& path, const std::string& name, const std::string& containerName,
                VideoCodec codec, uint32_t width, uint32_t height, int timeBaseNum, int timeBaseDen,
                double frameRate, const VideoColourTags& tags, const HdrStreamMetadata* hdr = nullptr,
                const VideoEncoding& encoding = {});
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // One frame of width x height x 3 samples, at `pts` in the time base.
    void write(const std::vector<uint16_t>& rgb16, int64_t pts);
    // Flushes the encoder and completes the file.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The container for an output path, from its extension: "mp4" for .mp4,
// "matroska" for .mkv, "mov" for .mov; empty when it is none of them.
std::string containerFor(const std::filesystem::path& path);

}  // namespace lumivex::tool
