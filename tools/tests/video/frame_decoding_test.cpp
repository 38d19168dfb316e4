// The histogram of a frame counted in bands of rows on several threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "session/histogram_from_image.h"
#include "video/frame_decoding.h"

namespace lumivex::tool::test {
namespace {

// However many bands the rows are shared among (more than the rows, too),
// the counts are those of the whole frame taken at once.
TEST(FrameDecoding, TheBandsHistogramIsTheWholeFrames) {
    const uint32_t width = 11, height = 7;
    std::vector<uint16_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<uint16_t>((k * 37 + k / 5) % 256);
    LumaHistogram whole{};
    addRowToHistogram(whole, rgb.data(), width * height, 255);
    for (uint32_t threads : {1u, 2u, 3u, 4u, 7u, 8u}) {
        const LumaHistogram banded = frameHistogram(rgb, width, height, threads);
        uint64_t total = 0;
        for (size_t i = 0; i < LUMIVEX_HISTOGRAM_BINS; ++i) {
            EXPECT_EQ(banded.bins[i], whole.bins[i]) << "bin " << i << ", " << threads << " threads";
            total += banded.bins[i];
        }
        EXPECT_EQ(total, uint64_t{width} * height) << threads;
    }
}

}  // namespace
}  // namespace lumivex::tool::test
