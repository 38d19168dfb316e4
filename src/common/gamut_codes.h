// The gamut codes the engine knows, numbered as the public header numbers
// them (LUMIVEX_GAMUT_*). A frame names its input and output gamut by these
// codes in gamutWord; lut/gamut_matrices.h lists the pairs it converts.
#pragma once

#include <cstdint>

#include "lumivex.h"

namespace lumivex {

enum class GamutCode : int32_t {
    Bt709 = LUMIVEX_GAMUT_BT709,
    SmpteC = LUMIVEX_GAMUT_SMPTE_C,
    P3 = LUMIVEX_GAMUT_P3,
};

// Every code, in rising order; the tool's table of gamuts follows it row for row.
inline constexpr GamutCode kGamutCodes[] = {GamutCode::Bt709, GamutCode::SmpteC, GamutCode::P3};

constexpr int32_t codeValue(GamutCode code) { return static_cast<int32_t>(code); }

}  // namespace lumivex
