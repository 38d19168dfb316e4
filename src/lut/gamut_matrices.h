// Linear-light 3x3 conversions between the gamuts the engine understands.
#pragma once

#include <cstdint>

namespace lumivex {

// Row k yields output channel k; column j multiplies input channel j (R, G, B).
struct GamutMatrix {
    float m[3][3];
};

extern const GamutMatrix kBt709ToP3;
extern const GamutMatrix kSmpteCToP3;
extern const GamutMatrix kSmpteCToBt709;

// The matrix for an (input, output) gamut-code pair, or null for pass-through.
const GamutMatrix* gamutMatrixFor(int32_t inGamut, int32_t outGamut);

}  // namespace lumivex
