#include "cube/tetrahedral.h"

namespace lumivex::tool {

RgbCodes interpolateTetrahedral(LutView lut, double r, double g, double b) {
    const std::array<double, 3> v = Lut3d::fromCodes(lut).sample(r, g, b, Interpolation::Tetrahedral);
    return {v[0], v[1], v[2]};
}

Image applyLut(const Image& image, LutView lut) {
    return applyLut(image, Lut3d::fromCodes(lut), Interpolation::Tetrahedral);
}

Image applyLut(const Image& image, const Lut3d& lut, Interpolation how) {
    Image result = Image::blank(image.width, image.height, 65535);
    const LutApplier applier(lut, how);
    const size_t rowSamples = static_cast<size_t>(image.width) * 3;
    for (uint32_t y = 0; y < image.height; ++y)
        applier.applyRow(image.samples.data() + y * rowSamples, image.maxValue, result.samples.data() + y * rowSamples,
                         image.width);
    return result;
}

}  // namespace lumivex::tool
