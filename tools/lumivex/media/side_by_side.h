// A picture for an ordinary monitor of what the engine adds on a raised
// display. Both halves are normalised to the display's peak: the left shows
// the original as plain SDR content would appear (at SDR white, 1/headroom of
// the peak), the right shows the LUT's output, whose codes are already
// relative to the display's peak.
#pragma once

#include <vector>

#include <string>

#include "media/avif_io.h"
#include "media/image.h"

namespace lumivex::tool {

// The SDR picture on a display raised to `headroom`, as a table: entry v is
// input sample v of 0..maxValue decoded from sRGB to linear, scaled by
// 1/headroom and encoded again, as an 8-bit code.
std::vector<uint16_t> sdrOnRaisedDisplayTable(uint32_t maxValue, double headroom);

// The width of the gap for pictures `width` wide.
uint32_t sideBySideGap(uint32_t width);

// One row of the side-by-side of a picture `width` wide: on the left the
// original's samples through `sdr` (sdrOnRaisedDisplayTable), on the right
// the LUT's 16-bit output as 8-bit codes, black between; `out` takes
// (2 x width + sideBySideGap(width)) x 3 samples.
void sideBySideRow(const uint16_t* original, const uint16_t* lutOutput, uint32_t width,
                   const std::vector<uint16_t>& sdr, uint16_t* out);

// The HDR side-by-side: a band of labels on top, below it the two halves
// (each the picture's size) with a black gap between.
struct HdrSideBySideLayout {
    uint32_t width = 0, height = 0;  // of the whole picture
    uint32_t half = 0;               // width of each half
    uint32_t gap = 0, band = 0;      // gap width, label band height
    uint32_t scale = 1;              // font scale of the labels
    // Sample index of pixel x, y of the left or right half.
    size_t left(uint32_t x, uint32_t y) const { return (static_cast<size_t>(band + y) * width + x) * 3; }
    size_t right(uint32_t x, uint32_t y) const { return left(half + gap + x, y); }
};
HdrSideBySideLayout hdrSideBySideLayout(uint32_t width, uint32_t height);
// A black picture of the layout's size with the two labels drawn in the
// band, each over its half, in `colour`.
HdrPicture labelledHdrSideBySide(const HdrSideBySideLayout& layout, const std::string& leftLabel,
                                 const std::string& rightLabel, const uint16_t colour[3]);

// The font scale of the labels over halves `halfWidth` pixels wide: labels
// of about 25 characters fill at most the half.
uint32_t labelScale(uint32_t halfWidth);

// A label burnt into a picture (the side-by-side clips, which have no band):
// its text at the top left of the half that starts at column `halfLeft`,
// on a black box one font scale wider all round, clipped to the half.
struct LabelBox {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;  // pixels, right and bottom excluded
    bool contains(uint32_t x, uint32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};
LabelBox labelBox(const std::string& text, uint32_t halfLeft, uint32_t halfWidth, uint32_t height, uint32_t scale);
// Draws the box in black and the text in `colour` into an RGB picture
// `width` x `height`; returns the number of pixels of the text.
size_t burnLabel(std::vector<uint16_t>& rgb, uint32_t width, uint32_t height, const LabelBox& box, uint32_t scale,
                 const std::string& text, const uint16_t colour[3]);

// The labels of an SDR side-by-side, "SDR" over the original and "engine,
// ratio R" over the LUT output, burnt into its top rows in white (`white`,
// the samples' full scale), alike in preview's pictures and the clips.
class SideBySideLabels {
public:
    SideBySideLabels(uint32_t halfWidth, uint32_t gap, uint32_t height, float ratio, uint16_t white);
    // Burns them into row y of the side-by-side (2 x halfWidth + gap pixels
    // of 3 samples), or into the whole picture.
    void burnRow(uint32_t y, uint16_t* row) const;
    void burn(std::vector<uint16_t>& rgb) const;

private:
    uint32_t width_, height_;
    LabelBox boxes_[2];
    std::vector<uint16_t> band_;  // the rows the boxes cover, drawn
};

}  // namespace lumivex::tool
