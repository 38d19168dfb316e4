#include "media/ultra_hdr_picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lumivex.h"
#include "media/colour_tags.h"
#include "media/hdr_rendition.h"
#include "media/jpeg_encoding.h"
#include "media/srgb.h"
#include "media/ultra_hdr_jpeg.h"
#include "support/tool_error.h"

namespace lumivex::tool {

std::array<double, 3> luminanceWeights(int gamut) {
    // BT.2020's luminance, through the gamut's conversion to BT.2020 (both
    // have the D65 white, so Y is kept).
    const Matrix3 m = gamutToBt2020(gamut);
    const double y2020[3] = {0.2627, 0.6780, 0.0593};
    std::array<double, 3> w{};
    for (int j = 0; j < 3; ++j) w[j] = y2020[0] * m[j] + y2020[1] * m[3 + j] + y2020[2] * m[6 + j];
    return w;
}

Image baseImageCodes(const Image& sdr, int outGamut) {
    if (encodingOfGamut(outGamut) == PictureEncoding::Srgb) return toEightBit(sdr);
    const Matrix3 m = rgbToRgbMatrix(chromaticitiesOfGamut(LUMIVEX_GAMUT_BT709), chromaticitiesOfGamut(outGamut));
    std::vector<double> linear(sdr.maxValue + 1);
    for (uint32_t v = 0; v <= sdr.maxValue; ++v) linear[v] = srgbToLinear(static_cast<double>(v) / sdr.maxValue);
    Image base = Image::blank(sdr.width, sdr.height, 255);
    for (size_t p = 0; p < sdr.pixelCount(); ++p) {
        const double r = linear[sdr.samples[3 * p]], g = linear[sdr.samples[3 * p + 1]], b = linear[sdr.samples[3 * p + 2]];
        for (int c = 0; c < 3; ++c) {
            // Colours outside the smaller SMPTE-C gamut are clipped to it.
            const double v = std::clamp(m[3 * c] * r + m[3 * c + 1] * g + m[3 * c + 2] * b, 0.0, 1.0);
            base.samples[3 * p + static_cast<size_t>(c)] = static_cast<uint16_t>(std::lround(linearToSrgb(v) * 255.0));
        }
    }
    return base;
}

namespace {

// The input JPEG made fit to be the base, when it decodes to the samples
// read; empty otherwise.
std::string passedThroughBase(const Image& sdr, int outGamut, const std::string& inputJpeg, Image& decoded) {
    if (inputJpeg.empty() || encodingOfGamut(outGamut) != PictureEncoding::Srgb || sdr.maxValue != 255) return "";
    std::string base = primaryFromJpeg(inputJpeg);
    if (base.empty()) return "";
    try {
        decoded = decodeJpeg(base, "the picture");
    } catch (const ToolError&) {
        return "";
    }
    if (decoded.width != sdr.width || decoded.height != sdr.height || decoded.samples != sdr.samples) return "";
    return base;
}

}  // namespace

UltraHdrPicture makeUltraHdrPicture(const Image& sdr, const Image& lutOutput, int outGamut, double ratio,
                                    const GainMapOptions& options, const std::string& inputJpeg) {
    checkRatio(ratio);
    UltraHdrPicture picture;
    Image decodedBase;
    std::string base = passedThroughBase(sdr, outGamut, inputJpeg, decodedBase);
    picture.passedThrough = !base.empty();
    if (!picture.passedThrough) {
        JpegSettings baseSettings;
        baseSettings.quality = kBaseJpegQuality;
        baseSettings.icc = iccProfileOf(encodingOfGamut(outGamut));
        base = encodeJpeg(baseImageCodes(sdr, outGamut), baseSettings);
    }
    if (ratio >= 1) {
        picture.bytes = base;
        return picture;
    }
    // The map raises the base as a reader decodes it, not the codes before
    // compression, so that the compression of the base costs the HDR
    // rendition nothing.
    if (!picture.passedThrough) decodedBase = decodeJpeg(base, "the base image");
    const GainMap map =
        computeGainMap(decodedBase, lutOutput, ratio, options.channels, options.resolution, luminanceWeights(outGamut));
    JpegSettings mapSettings;
    mapSettings.quality = kGainMapJpegQuality;
    mapSettings.grey = options.channels == 1;
    picture.bytes = ultraHdrJpeg(base, encodeJpeg(map.codes, mapSettings), map.parameters);
    picture.hasGainMap = true;
    picture.parameters = map.parameters;
    picture.mapWidth = map.codes.width;
    picture.mapHeight = map.codes.height;
    return picture;
}

}  // namespace lumivex::tool
