// Values shared by every context of the process. They are read and written
// only by the entry points, which hold the call lock (engine/call_lock.h).
#pragma once

#include <cstdint>

#include "common/lut_grid.h"
#include "lut/lut_tables.h"

namespace lumivex {

extern float gRampStart;       // target the video maximum-ratio ramp last settled on
extern float gRampedMaxRatio;  // the ramped cap on the boost ratio in video mode
extern uint32_t gModeTag;      // mode tag of the latest accepted frame
extern int32_t gInGamut;       // input gamut code of the latest accepted frame
extern int32_t gOutGamut;      // output gamut code of the latest accepted frame
extern float gGridLuma[kLutEntries];        // gamma-domain luma of each grid point
extern float gGridLinearLuma[kLutEntries];  // gGridLuma ^ 2.2
extern uint8_t gGridLumaBin[kLutEntries];   // the curve bin of gGridLuma, for the fast sampler

// The tables of the fast colour transforms, derived from this device's libm
// by the first call of the process that needs them; null if they cannot be
// used, in which case the plain transforms run.
const LutTables* preparedLutTables();

}  // namespace lumivex
