/*
 * Runs pictures through a LUT row by row; the engine's codes become a Lut3d first and then take
 * the general path.
 */
#include "cube/tetrahedral.h"

namespace lumivex::tool {

Image applyLut(const Image& image, LutView lut) {
    return applyLut(image, Lut3d::fromCodes(lut), Interpolation::Tetrahedral);
}

Image applyLut(const Image& image, const Lut3d& lut, Interpolation how) {
    Image result = Image::blank(image.width, image.height, 65535);
    // The applier only points to lut, which outlives it here.
    const LutApplier applier(lut, how);
    const size_t rowSamples = static_cast<size_t>(image.width) * 3;
    for (uint32_t y = 0; y < image.height; ++y)
        applier.applyRow(image.samples.data() + y * rowSamples, image.maxValue, result.samples.data() + y * rowSamples,
                         image.width);
    return result;
}

}  // namespace lumivex::tool
