// The first stage of the video command: the clip's frames decoded,
// converted to RGB and counted into their histograms on a thread of their
// own, a few frames ahead of the engine.
#pragma once

#include <cstdint>
#include <vector>

#include "lumivex.h"
#include "media/video_reader.h"
#include "support/worker_queue.h"
#include "video/video_request.h"

namespace lumivex::tool {

struct DecodedFrame {
    std::vector<uint16_t> rgb;
    int64_t micros = 0, pts = 0;
    std::vector<CopiedPacket> packets;  // of the other streams, read before the frame
    LumaHistogram histogram{};  // of rgb, as preview takes it
};

// The histogram of a frame of 8-bit codes, its rows shared among `threads`
// threads: each band counted apart and the counts added (at most
// UINT32_MAX a bin).
LumaHistogram frameHistogram(const std::vector<uint16_t>& rgb, uint32_t width, uint32_t height, uint32_t threads);

// How the clip of `request` is read; `copyOtherStreams` keeps the packets
// of its audio and subtitle streams.
VideoReaderOptions clipReaderOptions(const VideoRequest& request, bool copyOtherStreams);

class FrameDecoding {
public:
    // Decodes `source`, whose frames the histograms count on up to
    // `threads` threads.
    FrameDecoding(VideoReader& source, uint32_t threads);
    // The next frame, or null after the last; release() hands its slot back.
    DecodedFrame* next() { return queue_.next(); }
    void release() { queue_.release(); }

private:
    WorkerQueue<DecodedFrame> queue_;
};

}  // namespace lumivex::tool
