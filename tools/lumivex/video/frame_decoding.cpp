#include "video/frame_decoding.h"

#include <algorithm>

#include "session/histogram_from_image.h"
#include "support/row_bands.h"

namespace lumivex::tool {

LumaHistogram frameHistogram(const std::vector<uint16_t>& rgb, uint32_t width, uint32_t height, uint32_t threads) {
    std::vector<LumaHistogram> bands(threads, LumaHistogram{});
    const uint32_t band = (height + threads - 1) / threads;
    inBands(height, threads, [&](uint32_t first, uint32_t last) {
        addRowToHistogram(bands[first / band], rgb.data() + static_cast<size_t>(first) * width * 3,
                          width * (last - first), 255);
    });
    LumaHistogram histogram{};
    for (const LumaHistogram& h : bands)
        for (size_t i = 0; i < LUMIVEX_HISTOGRAM_BINS; ++i) {
            const uint64_t sum = uint64_t{histogram.bins[i]} + h.bins[i];
            histogram.bins[i] = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
        }
    return histogram;
}

VideoReaderOptions clipReaderOptions(const VideoRequest& request, bool copyOtherStreams) {
    VideoReaderOptions options;
    options.keepFields = request.keepFields;
    options.allowShort = request.allowShort;
    options.threads = request.encoding.threads;
    options.copyOtherStreams = copyOtherStreams;
    return options;
}

FrameDecoding::FrameDecoding(VideoReader& source, uint32_t threads)
    : queue_(kWorkerProduces, 3, [&source, threads](DecodedFrame& f) {
          f.packets.clear();
          if (!source.next(f.rgb, f.micros, f.pts)) return false;
          source.takeCopiedPackets(f.packets);
          f.histogram = frameHistogram(f.rgb, source.width(), source.height(), threads);
          return true;
      }) {}

}  // namespace lumivex::tool
