// The one place that decides how a picture the tool writes says what its
// pixels hold, so that every PNG output is tagged alike.
#pragma once

#include <png.h>

#include <vector>

#include "lumivex.h"
#include "media/gamut_table.h"

namespace lumivex::tool {

// What the samples of an output picture are: the primaries of a gamut of
// media/gamut_table.h, D65 and the sRGB curve (Srgb: BT.709's, sRGB itself).
struct PictureEncoding {
    int gamut = LUMIVEX_GAMUT_BT709;  // a code of the table

    const GamutRow& row() const { return gamutRow(gamut); }
    friend bool operator==(const PictureEncoding&, const PictureEncoding&) = default;
    static const PictureEncoding Srgb;
};
inline constexpr PictureEncoding PictureEncoding::Srgb{LUMIVEX_GAMUT_BT709};

// The encoding of pictures whose codes are in the engine's gamut `gamut`
// (LUMIVEX_GAMUT_*): that gamut's, or sRGB for a code outside the table.
PictureEncoding encodingOfGamut(int gamut);

// How a video stream says what its samples hold, as ITU-T H.273 code points
// (the values of libavcodec's AVCOL_* enumerations).
struct VideoColourTags {
    int primaries = 1;  // a gamut's cicpPrimaries, or 9 BT.2020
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
// the sRGB curve, described by its gamut's encodingName ("sRGB", "Display
// P3", ...); empty if Little CMS could not make it.
const std::vector<unsigned char>& iccProfileOf(PictureEncoding encoding);

// Before png_write_info: a cICP chunk naming the primaries and the sRGB
// transfer, and the sRGB chunk (with the gAMA and cHRM that go with it) for
// a gamut whose row says so (sRGB), an iCCP profile made by Little CMS
// (named by the encodingName) for the others.
void tagPng(png_structp png, png_infop info, PictureEncoding encoding);

}  // namespace lumivex::tool
