#include "render/lut_on_frame.h"

#include <optional>

#include "cube/eight_bit_tetrahedral.h"
#include "cube/lut3d.h"
#include "support/row_bands.h"

namespace lumivex::tool {

void applyLutToFrame(LutView codes, const std::vector<uint16_t>& in, std::vector<uint16_t>& out, uint32_t width,
                     uint32_t height, uint32_t threads) {
    const EightBitLutApplier fast(codes);
    std::optional<Lut3d> table;
    std::optional<LutApplier> plain;
    if (!fast.usable()) {
        table = Lut3d::fromCodes(codes);
        plain.emplace(*table, Interpolation::Tetrahedral);
    }
    inBands(height, threads, [&](uint32_t first, uint32_t last) {
        const uint16_t* from = in.data() + static_cast<size_t>(first) * width * 3;
        uint16_t* to = out.data() + static_cast<size_t>(first) * width * 3;
        if (plain)
            plain->applyRow(from, 255, to, width * (last - first));
        else
            fast.applyRow(from, to, width * (last - first));
    });
}

}  // namespace lumivex::tool
