// The engine's LUT over a whole frame of 8-bit codes, its rows shared among
// threads.
#pragma once

#include <cstdint>
#include <vector>

#include "cube/lut_table.h"

namespace lumivex::tool {

// `in` (width x height x 3 codes 0..255) through `codes` into `out` (16-bit,
// sized alike) on up to `threads` threads: in integers, or in doubles (the
// plain form) when the codes do not fit them; the same samples either way.
void applyLutToFrame(LutView codes, const std::vector<uint16_t>& in, std::vector<uint16_t>& out, uint32_t width,
                     uint32_t height, uint32_t threads);

}  // namespace lumivex::tool
