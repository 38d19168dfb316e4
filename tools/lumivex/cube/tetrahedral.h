// Applying the engine's LUT to colours by tetrahedral interpolation of its
// 17^3 codes (the general form, any size and trilinear too, is in lut3d.h).
#pragma once

#include "cube/lut3d.h"
#include "cube/lut_table.h"
#include "media/image.h"

namespace lumivex::tool {

// The picture through the LUT, as a 16-bit picture: each code c becomes
// round(c x 65535 / 1023).
Image applyLut(const Image& image, LutView lut);
// The same for any table; values v become round(v x 65535 / scale).
Image applyLut(const Image& image, const Lut3d& lut, Interpolation how);

}  // namespace lumivex::tool
