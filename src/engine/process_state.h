// Values shared by every context of the process, in one record. They are read
// and written only by the entry points, which hold the call lock
// (engine/call_lock.h).
#pragma once

#include <cstdint>

#include "common/lut_grid.h"

namespace lumivex {

struct ProcessState {
    float rampStart;       // target the video maximum-ratio ramp last settled on
    float rampedMaxRatio;  // the ramped cap on the boost ratio in video mode
    uint32_t modeTag;      // mode tag of the latest accepted frame
    int32_t inGamut;       // input gamut code of the latest accepted frame
    int32_t outGamut;      // output gamut code of the latest accepted frame
    float gridLuma[kLutEntries];        // gamma-domain luma of each grid point
    float gridLinearLuma[kLutEntries];  // gridLuma ^ 2.2
    uint8_t gridLumaBin[kLutEntries];   // the curve bin of gridLuma, for the AVX2 sampler
};

// The one instance, with the values it holds when the library loads.
extern ProcessState gProcessState;

// The grid lumas of initialisation as the gain stages read them.
inline GridLumaTables gridLumaTablesOf(const ProcessState& state) {
    return {state.gridLuma, state.gridLinearLuma, state.gridLumaBin};
}

}  // namespace lumivex
