// HDR pictures as AVIF through libavif: full-range 4:4:4 at kHdrBits,
// tagged BT.2020 primaries, PQ or HLG, BT.2020 non-constant luminance
// (CICP 9/16/9 or 9/18/9), and read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/hdr_rendition.h"

namespace lumivex::tool {

// An RGB picture of codes 0..2^depth - 1, rows from the top.
struct HdrPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> codes;  // width x height x 3
};

// The picture as the bytes of an AVIF file (lossless AV1 quantisers, so the
// codes come back within the rounding of the RGB to YUV conversion). Throws
// ToolError naming `name` when libavif fails.
std::string encodeHdrAvif(const HdrPicture& picture, HdrTransfer transfer, const std::string& name);

// What an AVIF file holds, as libavif decodes it.
struct AvifContents {
    HdrPicture picture;  // converted to RGB at the file's depth
    uint32_t depth = 0;
    int colourPrimaries = 0, transferCharacteristics = 0, matrixCoefficients = 0;
    bool fullRange = false;
    bool yuv444 = false;
};
// Throws ToolError naming the file when libavif cannot read it.
AvifContents readAvif(const std::filesystem::path& path);

}  // namespace lumivex::tool
