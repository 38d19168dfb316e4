// Camera-preview cap that aligns the secondary histogram's dark tones with
// the primary histogram's.
#pragma once

#include "lumivex.h"

namespace lumivex {

// 1.0 in the degenerate cases (an empty histogram, a dark share below 0.6, no
// matched share or dark moment); otherwise a cap within kCapFloor..kMaxBoostRatio. Logs.
float estimateAlignCap(const LumaHistogram& secondary, const LumaHistogram& primary);

}  // namespace lumivex
