#include "lut/colour_encoding.h"

#include <cmath>

namespace lumivex {

uint32_t quantiseCode(float v) {
    const float q = v * 1023.0f;
    if (q >= 1023.0f) return 1023u;
    if (q > 0.0f) return static_cast<uint32_t>(q);
    return 0u;  // negative, zero or NaN
}

float linearToSrgb(float v) {
    const double x = v;
    if (x > 0.0031308) {
        return static_cast<float>(std::fma(std::pow(x, 0.4166666666666667), 1.055, -0.055));
    }
    return static_cast<float>(x * 12.92);
}

void encodeLutEntry(float r, float g, float b, const GamutMatrix* matrix, LutEntry& out) {
    if (matrix == nullptr) {
        out.r = quantiseCode(r);
        out.g = quantiseCode(g);
        out.b = quantiseCode(b);
        return;
    }
    const float linear[3] = {srgbToLinear(r), srgbToLinear(g), srgbToLinear(b)};
    uint32_t codes[3];
    for (int row = 0; row < 3; ++row) codes[row] = quantiseCode(linearToSrgb(applyMatrixRow(*matrix, row, linear)));
    out.r = codes[0];
    out.g = codes[1];
    out.b = codes[2];
}

}  // namespace lumivex
