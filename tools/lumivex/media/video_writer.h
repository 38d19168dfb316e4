// Video clips written through libavformat, libavcodec and libswscale:
// frames of 16-bit RGB encoded into a new file, with the streams of the
// source copied beside them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/colour_tags.h"
#include "media/hdr_rendition.h"
#include "media/video_reader.h"

namespace lumivex::tool {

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
// With `source`, the new clip keeps what that clip carries besides its
// pictures, where the container takes it: its audio and subtitle streams
// (their packets given to copy()), the video stream's rotation, sample
// aspect ratio, frame rate and field order (progressive once deinterlaced),
// its chapters and metadata; a source that starts after zero has every
// stream moved back by its start. A stream the container cannot take is
// left out with a warning. Frames that are `upright` (turned as the
// source is shown) carry no rotation.
class VideoWriter {
public:
    VideoWriter(const std::filesystem::path& path, const std::string& name, const std::string& containerName,
                VideoCodec codec, uint32_t width, uint32_t height, int timeBaseNum, int timeBaseDen,
                double frameRate, const VideoColourTags& tags, const HdrStreamMetadata* hdr = nullptr,
                const VideoReader* source = nullptr, const VideoEncoding& encoding = {}, bool upright = false);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // One frame of width x height x 3 samples, at `pts` in the time base.
    void write(const std::vector<uint16_t>& rgb16, int64_t pts);
    // A packet of the source's other streams, copied as it is (those the
    // container did not take are skipped).
    void copy(const AVPacket& packet);
    // Flushes the encoder and completes the file.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The container for an output path, from its extension: "mp4" for .mp4,
// "matroska" for .mkv, "mov" for .mov, "nut" for .nut; empty when it is
// none of them.
std::string containerFor(const std::filesystem::path& path);
// The container of a --format name (mp4, mov, mkv, nut); empty for others.
std::string containerNamed(const std::string& format);

}  // namespace lumivex::tool
