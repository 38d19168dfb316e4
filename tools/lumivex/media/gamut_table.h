// The gamuts the tool names, tags and renders, one row per gamut code of the
// engine (LUMIVEX_GAMUT_*), in the engine's order. Which pairs the engine
// converts is the engine's own table (session/gamut_pairs.h reads both).
#pragma once

#include <string>

#include "lumivex.h"

namespace lumivex::tool {

// The CIE 1931 xy chromaticities of three primaries and a white point.
struct Chromaticities {
    double rx, ry, gx, gy, bx, by, wx, wy;
};

struct GamutRow {
    int code;                    // the engine's gamut code
    const char* name;            // as the help and the explore page list it
    Chromaticities primaries;    // D65 white
    int cicpPrimaries;           // ITU-T H.273 ColourPrimaries (PNG cICP, video streams)
    const char* encodingName;    // these primaries with the sRGB curve: ICC description, PNG iCCP name
    bool pngSrgbChunk;           // PNG says it with the sRGB chunk rather than an ICC profile
};

inline constexpr GamutRow kGamutTable[] = {
    {LUMIVEX_GAMUT_BT709, "BT.709", {0.640, 0.330, 0.300, 0.600, 0.150, 0.060, 0.3127, 0.3290}, 1, "sRGB", true},
    {LUMIVEX_GAMUT_SMPTE_C, "SMPTE-C", {0.630, 0.340, 0.310, 0.595, 0.155, 0.070, 0.3127, 0.3290}, 6, "SMPTE-C",
     false},
    {LUMIVEX_GAMUT_P3, "P3", {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290}, 12, "Display P3", false},
};

// The row of a gamut code; the BT.709 row for a code outside the table,
// whose colours are taken as BT.709's.
const GamutRow& gamutRow(int code);

// The row whose primaries H.273's ColourPrimaries `cicp` names, or null.
const GamutRow* gamutRowOfCicp(int cicp);

// "1 BT.709, 5 SMPTE-C, 12 P3": every code and its name, in table order.
std::string gamutCodeList();

}  // namespace lumivex::tool
