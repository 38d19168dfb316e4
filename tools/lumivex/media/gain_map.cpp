#include "media/gain_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "media/srgb.h"

namespace lumivex::tool {

uint8_t gainCode(double log2Gain, const GainMapParameters& p, int c) {
    const double range = p.maxLog2[c] - p.minLog2[c];
    if (!(range > 0)) return 0;
    const double x = std::clamp((log2Gain - p.minLog2[c]) / range, 0.0, 1.0);
    return static_cast<uint8_t>(std::lround(255.0 * std::pow(x, p.gamma[c])));
}

double onDenominator(double value, bool down) {
    const double scaled = value * static_cast<double>(kGainMapDenominator);
    return (down ? std::floor(scaled) : std::ceil(scaled)) / static_cast<double>(kGainMapDenominator);
}

namespace {

// The log2 gains of one map sample: the mean over its block of pixels of
// each pixel's log2 gain.
class GainSampler {
public:
    GainSampler(const Image& sdr, const Image& lut, double ratio, int channels, uint32_t block,
                const std::array<double, 3>& luminance)
        : sdr_(sdr), lut_(lut), channels_(channels), block_(block), luminance_(luminance), sdrLinear_(256),
          hdrLinear_(65536) {
        for (size_t v = 0; v < sdrLinear_.size(); ++v) sdrLinear_[v] = srgbToLinear(static_cast<double>(v) / 255.0);
        for (size_t v = 0; v < hdrLinear_.size(); ++v)
            hdrLinear_[v] = srgbToLinear(static_cast<double>(v) / 65535.0) / ratio;
    }

    std::array<double, 3> at(uint32_t mx, uint32_t my) const {
        std::array<double, 3> sum{0, 0, 0};
        uint32_t count = 0;
        const uint32_t x0 = mx * block_, y0 = my * block_;
        for (uint32_t y = y0; y < std::min(y0 + block_, sdr_.height); ++y)
            for (uint32_t x = x0; x < std::min(x0 + block_, sdr_.width); ++x) {
                const std::array<double, 3> g = pixel(x, y);
                for (int c = 0; c < 3; ++c) sum[c] += g[c];
                ++count;
            }
        for (double& s : sum) s /= count;
        return sum;
    }

private:
    std::array<double, 3> pixel(uint32_t x, uint32_t y) const {
        double s[3], h[3];
        for (int c = 0; c < 3; ++c) {
            s[c] = sdrLinear_[std::min<uint16_t>(sdr_.at(x, y, c), 255)];
            h[c] = hdrLinear_[lut_.at(x, y, c)];
        }
        if (channels_ == 1) {
            const double ys = luminance_[0] * s[0] + luminance_[1] * s[1] + luminance_[2] * s[2];
            const double yh = luminance_[0] * h[0] + luminance_[1] * h[1] + luminance_[2] * h[2];
            const double g = std::log2((yh + kGainMapOffset) / (ys + kGainMapOffset));
            return {g, g, g};
        }
        std::array<double, 3> g{};
        for (int c = 0; c < 3; ++c) g[c] = std::log2((h[c] + kGainMapOffset) / (s[c] + kGainMapOffset));
        return g;
    }

    const Image& sdr_;
    const Image& lut_;
    int channels_;
    uint32_t block_;
    std::array<double, 3> luminance_;
    std::vector<double> sdrLinear_, hdrLinear_;
};

}  // namespace

GainMap computeGainMap(const Image& sdr, const Image& lutOutput, double ratio, int channels,
                       GainMapResolution resolution, const std::array<double, 3>& luminance) {
    const uint32_t block = resolution == GainMapResolution::Quarter ? 2 : 1;
    const uint32_t width = (sdr.width + block - 1) / block, height = (sdr.height + block - 1) / block;
    const GainSampler sampler(sdr, lutOutput, ratio, channels, block, luminance);

    GainMap map;
    GainMapParameters& p = map.parameters;
    p.channels = channels;
    std::array<double, 3> low, high;
    low.fill(std::numeric_limits<double>::infinity());
    high.fill(-std::numeric_limits<double>::infinity());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const std::array<double, 3> g = sampler.at(x, y);
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], g[c]);
                high[c] = std::max(high[c], g[c]);
            }
        }
    for (int c = 0; c < 3; ++c) {
        // A map of one channel has one range; a picture without pixels, the
        // range of no gain.
        const double lo = width * height == 0 ? 0 : channels == 1 ? low[0] : low[c];
        const double hi = width * height == 0 ? 0 : channels == 1 ? high[0] : high[c];
        p.minLog2[c] = onDenominator(lo, true);
        p.maxLog2[c] = std::max(onDenominator(hi, false), p.minLog2[c] + 1.0 / static_cast<double>(kGainMapDenominator));
    }
    p.capacityMin = 0;
    p.capacityMax = onDenominator(std::log2(1.0 / ratio), true);

    map.codes = Image::blank(width, height, 255);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const std::array<double, 3> g = sampler.at(x, y);
            for (int c = 0; c < 3; ++c) map.codes.at(x, y, c) = gainCode(g[c], p, c);
        }
    return map;
}

}  // namespace lumivex::tool
