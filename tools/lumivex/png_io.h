// Reading and writing PNG pictures through libpng.
#pragma once

#include <cstdio>
#include <filesystem>

#include "lumivex/image.h"

namespace lumivex::tool {

// Reads any PNG (grey, palette, RGB, with or without alpha, 1 to 16 bits,
// interlaced or not) as RGB: alpha is dropped, pictures of up to 8 bits come
// back with maxValue 255, 16-bit pictures with 65535. Throws ToolError naming
// the file when it is missing, not a PNG or corrupt.
Image readPng(const std::filesystem::path& path);

// Writes an RGB PNG, 8 bits per sample when maxValue is 255, else 16 bits.
// `name` names the file in error messages.
void writePng(const Image& image, std::FILE* out, const std::string& name);

// Writes the picture to path through a staged file (whole or not at all).
void writePngFile(const Image& image, const std::filesystem::path& path);

}  // namespace lumivex::tool
