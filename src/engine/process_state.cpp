#include "engine/process_state.h"

#include "lumivex.h"

namespace lumivex {

// Values at library load; never reset afterwards.
ProcessState gProcessState = {
    .rampStart = 1.5f,
    .rampedMaxRatio = 1.5f,
    .modeTag = LUMIVEX_MODE_VIDEO,
    .inGamut = LUMIVEX_GAMUT_BT709,
    .outGamut = LUMIVEX_GAMUT_BT709,
    .gridLuma = {},
    .gridLinearLuma = {},
    .gridLumaBin = {},
};

}  // namespace lumivex
