// The one place that decides how a picture the tool writes says what its
// pixels hold, so that every PNG output is tagged alike.
#pragma once

#include <png.h>

namespace lumivex::tool {

// What the samples of an output picture are.
enum class PictureEncoding {
    Srgb,       // sRGB: BT.709 primaries, D65, the sRGB curve
    DisplayP3,  // P3 primaries, D65, the sRGB curve
};

// The encoding of pictures whose codes are in the engine's gamut `gamut`
// (LUMIVEX_GAMUT_*): P3 for the P3 code, sRGB otherwise.
PictureEncoding encodingOfGamut(int gamut);

// Before png_write_info: the sRGB chunk (with the gAMA and cHRM that go with
// it) for sRGB, an iCCP profile made by Little CMS for Display P3.
void tagPng(png_structp png, png_infop info, PictureEncoding encoding);

}  // namespace lumivex::tool
