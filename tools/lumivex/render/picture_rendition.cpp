#include "render/picture_rendition.h"

namespace lumivex::tool {

PictureRendition::PictureRendition(LutView lut, uint32_t maxValue, double headroom, uint32_t width, uint32_t height,
                                   float ratio)
    : table_(Lut3d::fromCodes(lut)),
      applier_(table_, Interpolation::Tetrahedral),
      maxValue_(maxValue),
      width_(width),
      sdr_(sdrOnRaisedDisplayTable(maxValue, headroom)),
      labels_(width, sideBySideGap(width), height, ratio, 255) {}

void PictureRendition::lutRow(const uint16_t* row, uint16_t* lutRow) const {
    applier_.applyRow(row, maxValue_, lutRow, width_);
}

void PictureRendition::sideBySideRow(uint32_t y, const uint16_t* row, const uint16_t* lutRow,
                                     uint16_t* sideRow) const {
    ::lumivex::tool::sideBySideRow(row, lutRow, width_, sdr_, sideRow);
    labels_.burnRow(y, sideRow);
}

void encodePanelRow(const PanelRendition& panel, HdrEncoder& encoder, const uint16_t* lutRow, uint16_t* codes,
                    uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) encoder.encode(panel.nits(lutRow + 3 * x), codes + 3 * static_cast<size_t>(x));
}

}  // namespace lumivex::tool
