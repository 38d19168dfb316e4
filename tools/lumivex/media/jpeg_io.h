// Reading JPEG pictures through libjpeg (libjpeg-turbo).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "media/picture_reader.h"

namespace lumivex::tool {

// True when the bytes begin a JPEG file (FF D8 FF).
bool looksLikeJpeg(const unsigned char* bytes, size_t size);

// Reads a JPEG (grey, YCbCr, RGB, CMYK or YCCK) from an open file at its
// start, row by row as RGB, shown as its EXIF orientation says (turned or
// mirrored; such pictures are decoded whole on the first row). 8-bit, or
// 16-bit sRGB when an ICC profile or CMYK samples are converted. Takes ownership of `file`; `name`
// names it in errors. A file that ends early is corrupt.
std::unique_ptr<PictureReader> openJpeg(std::FILE* file, const std::string& name);

}  // namespace lumivex::tool
