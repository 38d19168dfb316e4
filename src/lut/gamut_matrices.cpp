#include "lut/gamut_matrices.h"

namespace lumivex {

// All three follow from the published primaries with a D65 white point.
const GamutMatrix kBt709ToP3 = {{
    {0.822462f, 0.177538f, 0.000000f},
    {0.033194f, 0.966806f, 0.000000f},
    {0.017083f, 0.072397f, 0.910520f},
}};

const GamutMatrix kSmpteCToP3 = {{
    {0.775893f, 0.212737f, 0.011370f},
    {0.048370f, 0.935400f, 0.016230f},
    {0.015860f, 0.066799f, 0.917341f},
}};

const GamutMatrix kSmpteCToBt709 = {{
    {0.939542f, 0.050181f, 0.010277f},
    {0.017772f, 0.965793f, 0.016435f},
    {-0.001622f, -0.004370f, 1.005991f},
}};

const GamutMatrix* gamutMatrixFor(int32_t inGamut, int32_t outGamut) {
    for (const GamutConversion& conversion : kGamutConversions)
        if (codeValue(conversion.from) == inGamut && codeValue(conversion.to) == outGamut) return conversion.matrix;
    return nullptr;
}

}  // namespace lumivex
