// A reader of Ultra HDR JPEG files for the tests, written from the format's
// equations and its container (MPF index, hdrgm XMP): it finds the gain map
// through the primary image's MPF index, reads its parameters from the gain
// map's XMP, and shows the picture at a display headroom.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "media/image.h"

namespace lumivex::tool::test {

struct GainMapXmp {
    std::array<double, 3> minLog2{}, maxLog2{}, gamma{}, offsetSdr{}, offsetHdr{};
    double capacityMin = 0, capacityMax = 0;
};

struct UltraHdrFile {
    std::string primaryJpeg, gainMapJpeg;  // the two images' bytes, as the MPF index delimits them
    std::string primaryXmp, gainMapXmp;    // their XMP packets ("" if none)
    GainMapXmp parameters;
    Image base, map;                       // as libjpeg decodes them
};

// The JPEG segments before the scan: marker (0xE1...) and payload.
struct JpegSegment {
    unsigned char marker;
    std::string payload;
};
std::vector<JpegSegment> jpegSegments(const std::string& jpeg);

// Throws std::runtime_error when the file is not an Ultra HDR JPEG.
UltraHdrFile readUltraHdr(const std::string& bytes);

// The weight of the map at headroom H: clamp((log2 H - min) / (max - min), 0, 1).
double gainWeight(const GainMapXmp& p, double headroom);

// The linear light of pixel (x, y), relative to SDR white, in the base's
// primaries, at display headroom `headroom`; the map is sampled bilinearly
// at the pixel's centre.
std::array<double, 3> lightAtHeadroom(const UltraHdrFile& file, uint32_t x, uint32_t y, double headroom);

// The sRGB curve of IEC 61966-2-1.
double srgbDecode(double v);

}  // namespace lumivex::tool::test
