// Linear light of each 8-bit luma bin, as the gain curve weighs it.
#pragma once

namespace lumivex {

extern const float kGammaRamp[256];

}  // namespace lumivex
