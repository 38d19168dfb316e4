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

// The largest picture read, in pixels, unless --max-pixels says otherwise:
// 2^28 (16384 x 16384). Held whole as 16-bit RGB such a picture takes 1.5 GiB.
inline constexpr uint64_t kDefaultMaxPicturePixels = uint64_t{1} << 28;

// The limit every reader checks from its file's header, before it allocates
// anything sized by the header. Set once, before pictures are read.
void setMaxPicturePixels(uint64_t pixels);
uint64_t maxPicturePixels();

// Throws ToolError "NAME: the picture is W x H pixels (N); at most M are read
// (--max-pixels raises the limit)" when width x height is above the limit.
void checkPictureSize(const std::string& name, uint64_t width, uint64_t height);

// Opens a PNG or JPEG picture, told apart by their first bytes, reading only
// its header: a picture above the pixel limit is refused here. Throws
// ToolError naming the file when it is missing, neither, too large or corrupt.
std::unique_ptr<PictureReader> openPicture(const std::filesystem::path& path);

// The whole picture in memory.
Image readPicture(const std::filesystem::path& path);
Image readAll(PictureReader& reader);

}  // namespace lumivex::tool
