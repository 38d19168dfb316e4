// Linear-light 3x3 conversions between the gamuts the engine understands.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/gamut_codes.h"

namespace lumivex {

// Row k yields output channel k; column j multiplies input channel j (R, G, B).
struct GamutMatrix {
    float m[3][3];
};

extern const GamutMatrix kBt709ToP3;
extern const GamutMatrix kSmpteCToP3;
extern const GamutMatrix kSmpteCToBt709;

// Output channel `row` of a linear triple, in this order: the first product
// rounded, then two fused multiply-adds.
[[gnu::always_inline]] inline float applyMatrixRow(const GamutMatrix& matrix, int row, const float linear[3]) {
    const float* m = matrix.m[row];
    float acc = m[0] * linear[0];
    acc = std::fma(m[1], linear[1], acc);
    acc = std::fma(m[2], linear[2], acc);
    return acc;
}

// One conversion the engine makes: linear light in gamut `from` to `to`.
struct GamutConversion {
    GamutCode from;
    GamutCode to;
    const GamutMatrix* matrix;
};

// Every pair the engine converts; any other pair passes through unconverted.
inline constexpr GamutConversion kGamutConversions[] = {
    {GamutCode::Bt709, GamutCode::P3, &kBt709ToP3},
    {GamutCode::SmpteC, GamutCode::P3, &kSmpteCToP3},
    {GamutCode::SmpteC, GamutCode::Bt709, &kSmpteCToBt709},
};

// The matrix for an (input, output) gamut-code pair, or null for pass-through.
const GamutMatrix* gamutMatrixFor(int32_t inGamut, int32_t outGamut);

}  // namespace lumivex
