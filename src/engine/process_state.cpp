#include "engine/process_state.h"

#include "lumivex.h"

namespace lumivex {

// Values at library load; never reset afterwards.
float gRampStart = 1.5f;
float gRampedMaxRatio = 1.5f;
uint32_t gModeTag = LUMIVEX_MODE_VIDEO;
int32_t gInGamut = LUMIVEX_GAMUT_BT709;
int32_t gOutGamut = LUMIVEX_GAMUT_BT709;
float gGridLuma[kLutEntries] = {};
float gGridLinearLuma[kLutEntries] = {};

}  // namespace lumivex
