#include "media/image.h"

namespace lumivex::tool {

Image Image::blank(uint32_t width, uint32_t height, uint32_t maxValue) {
    Image image;
    image.width = width;
    image.height = height;
    image.maxValue = maxValue;
    image.samples.assign(static_cast<size_t>(width) * height * 3, 0);
    return image;
}

Image toEightBit(const Image& image) {
    if (image.maxValue == 255) return image;
    Image result = Image::blank(image.width, image.height, 255);
    for (size_t k = 0; k < image.samples.size(); ++k) result.samples[k] = eightBitCode(image.samples[k]);
    return result;
}

}  // namespace lumivex::tool
