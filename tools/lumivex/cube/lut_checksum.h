// A short fingerprint of a LUT for frame-by-frame listings.
#pragma once

#include <cstdint>
#include <string>

#include "cube/lut_table.h"

namespace lumivex::tool {

// 64-bit FNV-1a over the 4913 x 3 codes as little-endian u32, in LUT order.
uint64_t lutChecksum(LutView lut);
// The checksum as 16 lower-case hexadecimal digits.
std::string lutChecksumHex(LutView lut);

}  // namespace lumivex::tool
