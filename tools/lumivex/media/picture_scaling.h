// Pictures made smaller for the screen, and pictures in memory read as rows.
#pragma once

#include <cstdint>
#include <memory>

#include "media/image.h"
#include "media/picture_reader.h"

namespace lumivex::tool {

// The size of a picture `width` x `height` scaled down to fit in a square
// of `longestSide` pixels, keeping its aspect (each side at least 1); the
// picture's own size when it fits already.
struct PictureSize {
    uint32_t width = 0, height = 0;
};
PictureSize fittedSize(uint32_t width, uint32_t height, uint32_t longestSide);

// The picture scaled down to fittedSize() by libswscale's area filter, at
// its own depth (8-bit pictures stay 8-bit); a copy when it fits already.
// Throws ToolError when libswscale fails.
Image scaleToFit(const Image& picture, uint32_t longestSide);

// A reader that hands out the rows of a picture in memory.
std::unique_ptr<PictureReader> imageRowReader(Image picture);

}  // namespace lumivex::tool
