#include "curve/curve_params.h"

#include <cmath>
#include <cstdint>

#include "common/float_conversion.h"

namespace lumivex {

int lowBinFor(float meanLuma) {
    const int32_t bin = truncateToInt32(meanLuma * 255.0f);
    // A histogram whose 32-bit total wraps can give any mean; bins stop at 255.
    if (bin < 128) return 128;
    if (bin > 255) return 255;
    return bin;
}

void estimateCurveParams(CurveParams& params, const LumaHistogram& histogram, float boostGain, float meanLuma,
                         SplitSearchFn* splitSearch) {
    const int low = lowBinFor(meanLuma);
    int found = 255;
    if (low < 232) {
        found = splitSearch(histogram, low);
        if (found < 216) found = 216;
    }
    int high = found < low + 26 ? low + 26 : found;
    if (high > 255) high = 255;

    const float lowBin = static_cast<float>(low);
    const float highBin = static_cast<float>(high);
    const float numerator = std::fma(boostGain, 255.0f, -51.0f);
    const float denominator = (510.0f - (highBin + highBin)) + (highBin - lowBin);
    // The upper limit first: a NaN or +inf quotient gives 0.65, -inf gives 0.
    const float slope = std::fmax(std::fmin(numerator / denominator, 0.65f), 0.0f);
    const float width = (highBin - lowBin) * 0.003921569f;

    params.lowBin = lowBin;
    params.highBin = highBin;
    params.slope = slope;
    params.endSlope = slope + slope;
    params.baseLevel = 0.2f;
    params.endLevel = std::fma(width, slope, 0.2f);
}

}  // namespace lumivex
