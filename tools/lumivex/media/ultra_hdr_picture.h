// The engine's rendition as one Ultra HDR JPEG: the SDR picture as the base
// image, and the gain map that raises it to the LUT's output on the raised
// panel, for a reader to apply as far as its display's headroom allows.
#pragma once

#include <string>

#include "media/gain_map.h"
#include "media/image.h"

namespace lumivex::tool {

struct GainMapOptions {
    int channels = 3;  // 3 or 1 (on luminance)
    GainMapResolution resolution = GainMapResolution::Full;
};

// The JPEG quality of the base image and of the gain map. The map is kept
// near lossless: its codes are the rendition.
constexpr int kBaseJpegQuality = 95;
constexpr int kGainMapJpegQuality = 100;

struct UltraHdrPicture {
    std::string bytes;
    // False: a plain JPEG of the base, for a ratio of 1 or more (a display
    // with no headroom above SDR white, nothing to raise).
    bool hasGainMap = false;
    GainMapParameters parameters;
    uint32_t mapWidth = 0, mapHeight = 0;
    // The base is the input JPEG's own bytes, not a new encoding.
    bool passedThrough = false;
};

// `sdr`: the picture as read (sRGB, BT.709 primaries, samples 0..maxValue);
// `lutOutput`: the same pixels through the LUT, 16-bit codes in the output
// gamut `outGamut` (LUMIVEX_GAMUT_*). The base is the picture in the output
// gamut's primaries with the sRGB curve, 8-bit, tagged with that gamut's
// ICC profile as the preview PNG is tagged (sRGB for BT.709); the gain map
// is computed against the base as it decodes, and takes it to the LUT's
// light at headroom 1 / ratio. Refuses (ToolError) a ratio that is not
// positive and finite.
//
// `inputJpeg`, when not empty, is the file `sdr` was read from: if it is a
// colour JPEG that decodes to exactly those samples and the output gamut is
// BT.709, it is the base as it is (its scan untouched, its old gain-map
// metadata and trailing bytes dropped), so a JPEG photo loses nothing.
UltraHdrPicture makeUltraHdrPicture(const Image& sdr, const Image& lutOutput, int outGamut, double ratio,
                                    const GainMapOptions& options, const std::string& inputJpeg = "");

// The base image's codes: `sdr` in the primaries of `outGamut`, 8-bit.
Image baseImageCodes(const Image& sdr, int outGamut);

// The luminance weights of the linear RGB of a gamut (their sum is 1).
std::array<double, 3> luminanceWeights(int gamut);

}  // namespace lumivex::tool
