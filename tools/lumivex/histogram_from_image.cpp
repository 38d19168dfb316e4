/*
 * Counts an image's pixels by 8-bit luma, first reducing samples to 8 bits when the image's
 * maximum is not 255.
 */
#include "lumivex/histogram_from_image.h"

#include <limits>

namespace lumivex::tool {

// The added 500 rounds to nearest: pure red 255 gives 76245 + 500, hence 76.
uint8_t lumaCode(uint32_t r, uint32_t g, uint32_t b) {
    // 0.299 r + 0.587 g + 0.114 b in thousandths; the weights sum to 1000,
    // so the result never exceeds 255.
    return static_cast<uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

LumaHistogram histogramFromImage(const Image& image) {
    LumaHistogram histogram{};
    const bool sixteen = image.maxValue != 255;
    for (size_t p = 0; p < image.pixelCount(); ++p) {
        uint32_t rgb[3];
        for (int c = 0; c < 3; ++c) {
            const uint16_t v = image.samples[p * 3 + static_cast<size_t>(c)];
            rgb[c] = sixteen ? eightBitCode(v) : v;
        }
        uint32_t& bin = histogram.bins[lumaCode(rgb[0], rgb[1], rgb[2])];
        // A full bin stays at its maximum instead of wrapping to 0.
        if (bin != std::numeric_limits<uint32_t>::max()) ++bin;
    }
    return histogram;
}

}  // namespace lumivex::tool
