// A picture for an ordinary monitor of what the engine adds on a raised
// display. Both halves are normalised to the display's peak: the left shows
// the original as plain SDR content would appear (at SDR white, 1/headroom of
// the peak), the right shows the LUT's output, whose codes are already
// relative to the display's peak.
#pragma once

#include <vector>

#include "media/image.h"

namespace lumivex::tool {

// Each sample decoded from sRGB to linear, scaled by 1/headroom and encoded
// again; an 8-bit result.
Image sdrOnRaisedDisplay(const Image& original, double headroom);
// The same as a table: entry v is the 8-bit output for input sample v of
// 0..maxValue.
std::vector<uint16_t> sdrOnRaisedDisplayTable(uint32_t maxValue, double headroom);

// Left and right (same size) next to each other with a black gap between;
// an 8-bit result.
Image sideBySide(const Image& left, const Image& right);

// The width of the gap for pictures `width` wide.
uint32_t sideBySideGap(uint32_t width);

}  // namespace lumivex::tool
