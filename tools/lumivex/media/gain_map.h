// The gain map of an SDR picture and the engine's rendition of it, in the
// log2 encoding of the Ultra HDR format (and of ISO 21496-1).
//
// Both pictures are linear light relative to SDR white (1 = SDR white), in
// one set of primaries. Per pixel and channel (or on luminance for a map of
// one channel) the gain is
//
//   G = (HDR + offsetHdr) / (SDR + offsetSdr)
//
// and its code, for the map's range [minLog2, maxLog2] and gamma g,
//
//   code = round(255 x ((log2 G - minLog2) / (maxLog2 - minLog2))^g).
//
// A reader shows the picture at display headroom H (HDR white over SDR
// white) as
//
//   (SDR + offsetSdr) x 2^(L x w) - offsetHdr,
//   L = minLog2 + (maxLog2 - minLog2) x (code / 255)^(1/g),
//   w = clamp((log2 H - capacityMin) / (capacityMax - capacityMin), 0, 1).
#pragma once

#include <array>
#include <cstdint>

#include "media/image.h"

namespace lumivex::tool {

// The offsets the format recommends, 1/64: they keep the gain finite at
// black and bound it in the shadows.
constexpr double kGainMapOffset = 1.0 / 64;

// The parameters are kept as fractions over this denominator, as the ISO
// metadata stores them, so that the decimal text of the XMP and the binary
// fractions say the same numbers, and the codes are computed with them.
constexpr int64_t kGainMapDenominator = int64_t{1} << 20;

struct GainMapParameters {
    int channels = 3;  // 3: a gain per channel; 1: one gain, on luminance
    std::array<double, 3> minLog2{0, 0, 0};
    std::array<double, 3> maxLog2{0, 0, 0};
    std::array<double, 3> gamma{1, 1, 1};
    std::array<double, 3> offsetSdr{kGainMapOffset, kGainMapOffset, kGainMapOffset};
    std::array<double, 3> offsetHdr{kGainMapOffset, kGainMapOffset, kGainMapOffset};
    double capacityMin = 0;  // log2 of the headroom where the map starts to apply
    double capacityMax = 0;  // log2 of the headroom where it applies in full
};

enum class GainMapResolution {
    Full,     // one gain a pixel
    Quarter,  // half the width and half the height: a gain per 2 x 2 pixels
};

// The map's codes: an 8-bit picture; a map of one channel holds its code in
// all three samples.
struct GainMap {
    GainMapParameters parameters;
    Image codes;
};

// The code of a log2 gain in channel `c` (clamped to the map's range).
uint8_t gainCode(double log2Gain, const GainMapParameters& p, int c);

// The nearest fraction over kGainMapDenominator at or below (`down`) or at
// or above a value.
double onDenominator(double value, bool down);

// The map of `sdr` (an 8-bit picture whose codes hold the sRGB curve) and
// `lutOutput` (16-bit codes, the sRGB curve, on a display of headroom
// 1 / ratio: code c emits srgbToLinear(c / 65535) / ratio), both in the
// primaries whose luminance weights are `luminance`. The range is the
// content's, capacityMin 0 and capacityMax log2(1 / ratio), both on the
// denominator. The two pictures have one size; ratio is in (0, 1).
GainMap computeGainMap(const Image& sdr, const Image& lutOutput, double ratio, int channels,
                       GainMapResolution resolution, const std::array<double, 3>& luminance);

}  // namespace lumivex::tool
