// A frame's light encoded for an HDR clip, its rows shared among threads,
// with the light levels of what it holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/hdr_encoder.h"
#include "media/side_by_side.h"
#include "support/row_bands.h"

namespace lumivex::tool {

// A picture `width` x `height` whose pixel x, y emits nitsOf(x, y) (BT.2020
// cd/m^2), encoded by `encoder` into `signal` (row stride `stride` samples,
// from `offset`) unless it is null; its light as encoded, but for the
// pixels in `covered` (a label goes over them). The rows' light is added
// row after row, whatever the threads.
template <typename NitsOf>
PictureLight renderHdrLight(const HdrEncoder& encoder, uint32_t width, uint32_t height, const NitsOf& nitsOf,
                            uint16_t* signal, size_t stride, size_t offset, const LabelBox& covered,
                            uint32_t threads) {
    std::vector<PictureLight> rows(height);
    inBands(height, threads, [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y) {
            PictureLight& row = rows[y];
            for (uint32_t x = 0; x < width; ++x) {
                const std::array<double, 3> nits = nitsOf(x, y);
                if (signal != nullptr) encoder.encodeSignals(nits, signal + offset + y * stride + x * 3);
                if (covered.contains(x, y)) continue;
                encoder.measure(nits, row);
            }
        }
    });
    PictureLight light;
    for (const PictureLight& row : rows) light.add(row);
    return light;
}

// The LUT output of a frame (16-bit, in its gamut, `width` x `height`) on
// the raised panel, as renderHdrLight encodes it.
PictureLight renderOnPanel(const PanelRendition& panel, const HdrEncoder& encoder, const std::vector<uint16_t>& out,
                           uint32_t width, uint32_t height, uint16_t* signal, size_t stride, size_t offset,
                           const LabelBox& covered, uint32_t threads);

}  // namespace lumivex::tool
