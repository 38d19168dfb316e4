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
uint8_t gGridLumaBin[kLutEntries] = {};

#if defined(LUMIVEX_PLAIN_KERNELS)
// An engine built with the plain kernels only has no tables: every caller
// then takes the plain transforms.
const LutTables* preparedLutTables() { return nullptr; }
#else
namespace {

enum class TablesState { kNotBuilt, kUsable, kUnusable };
TablesState gLutTablesState = TablesState::kNotBuilt;
LutTables gLutTables;

}  // namespace

// Calls are one at a time, so building on first use needs no lock.
const LutTables* preparedLutTables() {
    if (gLutTablesState == TablesState::kNotBuilt) {
        gLutTablesState = buildLutTables(gLutTables) ? TablesState::kUsable : TablesState::kUnusable;
    }
    return gLutTablesState == TablesState::kUsable ? &gLutTables : nullptr;
}
#endif

}  // namespace lumivex
