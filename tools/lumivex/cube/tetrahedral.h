// Applying the engine's LUT to colours by tetrahedral interpolation of its
// 17^3 codes (the general form, any size and trilinear too, is in lut3d.h).
#pragma once

#include "cube/lut3d.h"
#include "cube/lut_table.h"
#include "media/image.h"

namespace lumivex::tool {

struct RgbCodes {
    double r;
    double g;
    double b;
};

// The LUT at the colour (r, g, b), each 0..1 (clamped): the cube cell that
// holds the colour is split into six tetrahedra along its black-white
// diagonal and the four corners of the one containing the colour are
// weighted. Returns codes 0..1023 (not rounded).
RgbCodes interpolateTetrahedral(LutView lut, double r, double g, double b);

// The picture through the LUT, as a 16-bit picture: each code c becomes
// round(c x 65535 / 1023).
Image applyLut(const Image& image, LutView lut);
// The same for any table; values v become round(v x 65535 / scale).
Image applyLut(const Image& image, const Lut3d& lut, Interpolation how);

}  // namespace lumivex::tool
