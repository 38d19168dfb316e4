// Whole-picture forms of the tool's row functions, for the tests: what the
// commands compute row by row, of a picture held in memory.
#pragma once

#include <cstddef>
#include <vector>

#include "lumivex.h"
#include "media/image.h"
#include "media/side_by_side.h"
#include "session/histogram_from_image.h"

namespace lumivex::tool::test {

// The engine's luma histogram of the picture: addRowToHistogram of each row.
inline LumaHistogram histogramFromImage(const Image& image) {
    LumaHistogram histogram{};
    const size_t rowSamples = static_cast<size_t>(image.width) * 3;
    for (uint32_t y = 0; y < image.height; ++y)
        addRowToHistogram(histogram, image.samples.data() + y * rowSamples, image.width, image.maxValue);
    return histogram;
}

// The SDR picture on a display raised to `headroom`, through
// sdrOnRaisedDisplayTable; an 8-bit picture.
inline Image sdrOnRaisedDisplay(const Image& original, double headroom) {
    const std::vector<uint16_t> table = sdrOnRaisedDisplayTable(original.maxValue, headroom);
    Image result = Image::blank(original.width, original.height, 255);
    for (size_t k = 0; k < original.samples.size(); ++k) result.samples[k] = table[original.samples[k]];
    return result;
}

}  // namespace lumivex::tool::test
