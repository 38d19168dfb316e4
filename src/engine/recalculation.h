// One recalculation of a context's LUTs, from the frame's headroom to the new
// target table.
#pragma once

#include <cstdint>

#include "common/lut_grid.h"
#include "engine/frame_report.h"
#include "lumivex.h"
#include "lut/gamut_matrices.h"
#include "engine/kernel_choice.h"

namespace lumivex {

struct RecalcInputs {
    float headroom;          // this frame's display headroom
    float maxRatio;          // this frame's video maximum ratio
    int32_t status;          // frame status; 0 means no boost
    bool immediate;          // the new table shows at once
    int smoothingSteps;      // otherwise the output takes this many steps toward it
    uint32_t modeTag;        // the mode in force
    float rampedMaxRatio;    // the shared ramp, the boost cap in video mode
    GridLumaTables grid;     // the grid lumas of initialisation
    const GamutMatrix* matrix;  // the conversion in force; null: pass-through
    const EngineKernels* kernels;  // the forms the engine chose
};

// Sets the boost from the headroom, caps it from the frame's statistics,
// updates the gains and builds the LUTs. `report`, when given, gets the
// limits in force and the curve.
void recalculate(ItmContext& ctx, const FrameMetadata& meta, const RecalcInputs& in,
                 FrameReport* report = nullptr);

}  // namespace lumivex
