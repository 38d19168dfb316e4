// The fourth stage of the video command: the rendered frames encoded and
// muxed into the clip and the side-by-side on threads of their own, a few
// frames behind the engine, the other streams' packets copied before each
// frame and after the last.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/video_reader.h"
#include "media/video_writer.h"
#include "support/staged_file.h"
#include "support/worker_queue.h"
#include "video/clip_outputs.h"
#include "video/hdr_light_levels.h"
#include "video/video_request.h"

namespace lumivex::tool {

struct EncodedFrame {
    std::vector<uint16_t> rgb;
    int64_t pts = 0;
    std::vector<CopiedPacket> packets;  // copied into the clip before the frame
};

class ClipEncoding {
public:
    // The outputs of `request` staged, their writers set up from `reader`:
    // the clip holds the LUT's codes in `lutGamut`, the side-by-side
    // (`sideWidth` x `sideHeight`) is tagged BT.709 like its left half;
    // with `hdr` both are the HDR rendition, BT.2020, with its light levels.
    ClipEncoding(const VideoRequest& request, const ClipOutputs& outputs, const VideoReader& reader, int lutGamut,
                 const ClipLightLevels* hdr, uint32_t sideWidth, uint32_t sideHeight);

    // The next frame of the clip to fill, and of the side-by-side (null
    // without one); push() sends both at `pts`, after copies of `packets`.
    EncodedFrame& clipSlot() { return encode_.slot(); }
    EncodedFrame* sideSlot() { return encodeSide_ ? &encodeSide_->slot() : nullptr; }
    void push(int64_t pts, const std::vector<CopiedPacket>& packets);
    // Encodes what is queued, copies the packets `reader` read after the
    // last frame and completes the files.
    void finish(VideoReader& reader);
    // The staged files, the clip first.
    void stagedFiles(std::vector<StagedFile*>& into);

private:
    StagedFile output_;
    VideoWriter writer_;
    std::optional<StagedFile> sideOutput_;
    std::optional<VideoWriter> sideWriter_;
    WorkerQueue<EncodedFrame> encode_;
    std::optional<WorkerQueue<EncodedFrame>> encodeSide_;
};

}  // namespace lumivex::tool
