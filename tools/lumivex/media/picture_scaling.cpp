#include "media/picture_scaling.h"

#include <algorithm>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "support/tool_error.h"

namespace lumivex::tool {

PictureSize fittedSize(uint32_t width, uint32_t height, uint32_t longestSide) {
    const uint32_t longest = std::max(width, height);
    if (longest <= longestSide || longestSide == 0) return {width, height};
    const auto scaled = [&](uint32_t side) {
        const uint64_t v = (static_cast<uint64_t>(side) * longestSide + longest / 2) / longest;
        return static_cast<uint32_t>(std::max<uint64_t>(v, 1));
    };
    return {scaled(width), scaled(height)};
}

Image scaleToFit(const Image& picture, uint32_t longestSide) {
    const PictureSize size = fittedSize(picture.width, picture.height, longestSide);
    if (size.width == picture.width && size.height == picture.height) return picture;
    const bool sixteen = picture.maxValue > 255;
    const AVPixelFormat format = sixteen ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_RGB24;
    // Exact rounding and no dithering, so one picture always scales to the same samples.
    SwsContext* scaler = sws_getContext(static_cast<int>(picture.width), static_cast<int>(picture.height), format,
                                        static_cast<int>(size.width), static_cast<int>(size.height), format,
                                        SWS_AREA | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (scaler == nullptr) throw ToolError("libswscale cannot scale the picture");

    // Samples as libswscale lays them: 8-bit bytes, or native 16-bit words.
    const size_t inSamples = picture.samples.size(), outSamples = static_cast<size_t>(size.width) * size.height * 3;
    std::vector<uint8_t> in, out;
    std::vector<uint16_t> in16, out16;
    const uint8_t* source;
    uint8_t* target;
    if (sixteen) {
        source = reinterpret_cast<const uint8_t*>(picture.samples.data());
        out16.resize(outSamples);
        target = reinterpret_cast<uint8_t*>(out16.data());
    } else {
        in.resize(inSamples);
        for (size_t k = 0; k < inSamples; ++k) in[k] = static_cast<uint8_t>(picture.samples[k]);
        source = in.data();
        out.resize(outSamples);
        target = out.data();
    }
    const int bytes = sixteen ? 6 : 3;
    const int inStride[1] = {static_cast<int>(picture.width) * bytes};
    const int outStride[1] = {static_cast<int>(size.width) * bytes};
    const uint8_t* const inPlanes[1] = {source};
    uint8_t* const outPlanes[1] = {target};
    const int rows = sws_scale(scaler, inPlanes, inStride, 0, static_cast<int>(picture.height), outPlanes, outStride);
    sws_freeContext(scaler);
    if (rows != static_cast<int>(size.height)) throw ToolError("libswscale did not scale the whole picture");

    Image result = Image::blank(size.width, size.height, picture.maxValue);
    if (sixteen) {
        result.samples = std::move(out16);
    } else {
        for (size_t k = 0; k < outSamples; ++k) result.samples[k] = out[k];
    }
    return result;
}

namespace {

class ImageRowReader final : public PictureReader {
public:
    explicit ImageRowReader(Image picture) : picture_(std::move(picture)) {
        width_ = picture_.width;
        height_ = picture_.height;
        maxValue_ = picture_.maxValue;
    }
    void readRow(uint16_t* rgb) override {
        if (next_ >= picture_.height) throw ToolError("read past the last row of a picture in memory");
        const size_t samples = static_cast<size_t>(picture_.width) * 3;
        std::memcpy(rgb, picture_.samples.data() + next_ * samples, samples * sizeof(uint16_t));
        ++next_;
    }

private:
    Image picture_;
    size_t next_ = 0;
};

}  // namespace

std::unique_ptr<PictureReader> imageRowReader(Image picture) {
    return std::make_unique<ImageRowReader>(std::move(picture));
}

}  // namespace lumivex::tool
