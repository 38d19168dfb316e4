// An RGB picture in memory: 8-bit (maxValue 255) or 16-bit (maxValue 65535)
// samples, interleaved R, G, B, row by row from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivex::tool {

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxValue = 255;
    std::vector<uint16_t> samples;

    static Image blank(uint32_t width, uint32_t height, uint32_t maxValue);

    size_t pixelCount() const { return static_cast<size_t>(width) * height; }
    uint16_t& at(uint32_t x, uint32_t y, int channel) {
        return samples[(static_cast<size_t>(y) * width + x) * 3 + static_cast<size_t>(channel)];
    }
    uint16_t at(uint32_t x, uint32_t y, int channel) const {
        return samples[(static_cast<size_t>(y) * width + x) * 3 + static_cast<size_t>(channel)];
    }
};

// The 8-bit code nearest to a 16-bit code (v x 255 / 65535, rounded).
inline uint16_t eightBitCode(uint16_t sixteenBit) {
    return static_cast<uint16_t>((static_cast<uint32_t>(sixteenBit) * 255u + 32767u) / 65535u);
}

// The picture with 8-bit samples; an 8-bit picture comes back unchanged.
Image toEightBit(const Image& image);

}  // namespace lumivex::tool
