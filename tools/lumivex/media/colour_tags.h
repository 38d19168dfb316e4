// The one place that decides how a picture the tool writes says what its
// pixels hold, so that every PNG output is tagged alike.
#pragma once

#include <png.h>

#include <vector>

namespace lumivex::tool {

// What the samples of an output picture are.
enum class PictureEncoding {
    Srgb,       // sRGB: BT.709 primaries, D65, the sRGB curve
    DisplayP3,  // P3 primaries, D65, the sRGB curve
    SmpteC,     // SMPTE 170M (SMPTE-C) primaries, D65, the sRGB curve
};

// The encoding of pictures whose codes are in the engine's gamut `gamut`
// (LUMIVEX_GAMUT_*): P3 for the P3 code, SMPTE-C for the SMPTE-C code, sRGB
// otherwise.
PictureEncoding encodingOfGamut(int gamut);

// How a video stream says what its samples hold, as ITU-T H.273 code points
// (the values of libavcodec's AVCOL_* enumerations).
struct VideoColourTags {
    int primaries = 1;  // 1 BT.709, 6 SMPTE 170M, 12 P3 D65, 9 BT.2020
    int transfer = 13;  // 13 sRGB (IEC 61966-2-1), 16 PQ, 18 HLG
    int matrix = 1;     // 1 BT.709, 0 RGB (identity), 9 BT.2020 NCL
    bool fullRange = false;
};

// The tags of an SDR stream whose codes are in the engine's gamut `gamut`
// with the sRGB curve: YUV with BT.709 coefficients in limited range, or
// RGB (`rgb`) in full range.
VideoColourTags sdrVideoTags(int gamut, bool rgb);
// The tags of an HDR stream: BT.2020 primaries, PQ (or HLG, `hlg`), BT.2020
// non-constant luminance YUV in limited range.
VideoColourTags hdrVideoTags(bool hlg);

// The ICC profile of an encoding, made by Little CMS: its primaries, D65 and
// the sRGB curve, described as "sRGB", "Display P3" or "SMPTE-C"; empty if
// Little CMS could not make it.
const std::vector<unsigned char>& iccProfileOf(PictureEncoding encoding);

// Before png_write_info: a cICP chunk naming the primaries and the sRGB
// transfer, and the sRGB chunk (with the gAMA and cHRM that go with it) for
// sRGB, an iCCP profile made by Little CMS ("Display P3", "SMPTE-C") for the
// others.
void tagPng(png_structp png, png_infop info, PictureEncoding encoding);

}  // namespace lumivex::tool
