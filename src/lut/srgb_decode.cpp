/*
 * Computes the decode formula directly and fills the tables that the faster forms read.
 */
#include "lut/srgb_decode.h"

#include <cmath>

namespace lumivex {

float srgbToLinear(float v) {
    const double x = v;
    // NaN fails this comparison and passes through the linear branch, still NaN; negative inputs
    // also take that branch, so pow never sees them.
    if (x > 0.04045) {
        return static_cast<float>(std::pow(std::fma(x, 0.9478672985781991, 0.05213270142180095), 2.4));
    }
    return static_cast<float>(x * 0.07739938080495357);
}

void buildDecodeTables(DecodeTables& tables) {
    for (int i = 0; i < 256; ++i) {
        const double c = 1.0 + (i + 0.5) / 256.0;
        tables.inverseCentre[i] = 1.0 / c;
        tables.log2Centre[i] = std::log2(c);
        tables.exp2Step[i] = std::exp2(i / 256.0);
    }
    // Binades 2^-24 to 2^39 fill the 64 slots; the decode uses 2^-4 to 2^39.
    for (int e = -24; e < 40; ++e) tables.exponentPower[(e + 1023) & 63] = std::pow(std::ldexp(1.0, e), 2.4);
    // Reads inverseCentre, so the first loop must have run; the negative exponent turns 1 / c into
    // c^2.4.
    for (int j = 0; j < 64; ++j) tables.mantissaPower[j] = std::pow(tables.inverseCentre[4 * j + 2], -2.4);
#if defined(__aarch64__)
    for (int j = 0; j < 64; ++j) {
        tables.centreAndPower[j][0] = tables.inverseCentre[4 * j + 2];
        tables.centreAndPower[j][1] = tables.mantissaPower[j];
    }
#endif
}

}  // namespace lumivex
