#include "render/hdr_light.h"

namespace lumivex::tool {

PictureLight renderOnPanel(const PanelRendition& panel, const HdrEncoder& encoder, const std::vector<uint16_t>& out,
                           uint32_t width, uint32_t height, uint16_t* signal, size_t stride, size_t offset,
                           const LabelBox& covered, uint32_t threads) {
    return renderHdrLight(
        encoder, width, height,
        [&](uint32_t x, uint32_t y) { return panel.nits(out.data() + (static_cast<size_t>(y) * width + x) * 3); },
        signal, stride, offset, covered, threads);
}

}  // namespace lumivex::tool
