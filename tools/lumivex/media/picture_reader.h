// Pictures read row by row, whatever their file format: PNG (any colour type
// and depth) or JPEG. Every row comes as interleaved R, G, B samples from 0
// to maxValue (255, or 65535 for 16-bit PNG pictures).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "media/image.h"

namespace lumivex::tool {

class PictureReader {
public:
    virtual ~PictureReader() = default;
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t maxValue() const { return maxValue_; }
    // The next row, top to bottom: width() x 3 samples into `rgb`. Throws
    // ToolError naming the file when the picture is corrupt.
    virtual void readRow(uint16_t* rgb) = 0;

protected:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t maxValue_ = 255;
};

// Larger pictures are refused rather than read.
inline constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 30;

// Opens a PNG or JPEG picture, told apart by their first bytes. Throws
// ToolError naming the file when it is missing, neither or corrupt.
std::unique_ptr<PictureReader> openPicture(const std::filesystem::path& path);

// The whole picture in memory.
Image readPicture(const std::filesystem::path& path);
Image readAll(PictureReader& reader);

}  // namespace lumivex::tool
