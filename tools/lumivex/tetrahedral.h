// Applying a LUT to colours by tetrahedral interpolation of its 17^3 codes.
#pragma once

#include "lumivex/image.h"
#include "lumivex/lut_table.h"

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

}  // namespace lumivex::tool
