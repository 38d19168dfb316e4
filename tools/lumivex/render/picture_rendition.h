// A picture through the engine's LUT as preview shows it, a row at a time:
// the LUT's 16-bit output, the side-by-side (SDR on the raised display
// beside the LUT's codes, 8-bit, labelled for the ratio), and the LUT
// output on the raised panel in HDR codes. preview and explore render
// through it alike.
#pragma once

#include <cstdint>
#include <vector>

#include "cube/lut3d.h"
#include "cube/lut_table.h"
#include "media/hdr_encoder.h"
#include "media/side_by_side.h"

namespace lumivex::tool {

class PictureRendition {
public:
    // For a picture `width` x `height` of samples 0..maxValue, the engine's
    // `lut` at `headroom`, its side-by-side labelled for `ratio`.
    PictureRendition(LutView lut, uint32_t maxValue, double headroom, uint32_t width, uint32_t height, float ratio);
    PictureRendition(const PictureRendition&) = delete;
    PictureRendition& operator=(const PictureRendition&) = delete;

    uint32_t sideBySideWidth() const { return 2 * width_ + sideBySideGap(width_); }
    // A row of the picture (width x 3 samples) through the LUT into
    // `lutRow` (16-bit).
    void lutRow(const uint16_t* row, uint16_t* lutRow) const;
    // Row y of the side-by-side (sideBySideWidth() x 3 samples, 8-bit) of a
    // row of the picture and its LUT output, its labels burnt in.
    void sideBySideRow(uint32_t y, const uint16_t* row, const uint16_t* lutRow, uint16_t* sideRow) const;

private:
    Lut3d table_;
    LutApplier applier_;  // over table_
    uint32_t maxValue_, width_;
    std::vector<uint16_t> sdr_;  // 8-bit codes of SDR on the raised display, by input sample
    SideBySideLabels labels_;
};

// A row of the LUT output (`width` pixels, 16-bit) on the raised panel,
// encoded by `encoder` into `codes` and counted in its picture.
void encodePanelRow(const PanelRendition& panel, HdrEncoder& encoder, const uint16_t* lutRow, uint16_t* codes,
                    uint32_t width);

}  // namespace lumivex::tool
