#include "engine/kernel_choice.h"

#include "common/kernel_form.h"
#include "curve/band_share_curve.h"
#include "curve/grid_gains.h"
#include "curve/split_search.h"
#include "engine/call_lock.h"
#include "lut/lut_build.h"
#include "lut/lut_tables.h"
#include "lut/smoothing.h"
#include "lut/srgb_decode_block.h"

namespace lumivex {
namespace {

// The tables of the transforms by table, derived once from this device's
// libm; they never change afterwards.
enum class TablesState { kNotBuilt, kUsable, kUnusable };
TablesState gLutTablesState = TablesState::kNotBuilt;
LutTables gLutTables;

const LutTables* preparedLutTables() {
    if (gLutTablesState == TablesState::kNotBuilt) {
        gLutTablesState = buildLutTables(gLutTables) ? TablesState::kUsable : TablesState::kUnusable;
    }
    return gLutTablesState == TablesState::kUsable ? &gLutTables : nullptr;
}

bool gChosen = false;
bool gLimited = false;
KernelLevel gLimit = KernelLevel::kPlain;
EngineKernels gKernels;

template <typename Fn>
Fn* bestUpTo(std::span<const KernelForm<Fn>> forms, KernelLevel level) {
    return bestFormUpTo(forms, level).run;
}

EngineKernels chooseUpTo(KernelLevel level) {
    const LutTables* tables = level > KernelLevel::kPlain ? preparedLutTables() : nullptr;
    if (tables == nullptr) level = KernelLevel::kPlain;
    EngineKernels k;
    k.level = level;
    k.gainPaths.curve = {bestUpTo(splitSearchForms(), level), bestUpTo(bandShareCurveForms(), level),
                     bestUpTo(gridGainsForms(), level)};
    k.lut = {bestUpTo(encodeTargetsForms(), level), bestUpTo(decodeBlockForms(), level),
                   bestUpTo(blendForms(), level), bestUpTo(blendTowardEncodedForms(), level), tables};
    k.gainPaths.flatGain = bestUpTo(flatGainForms(), level);
    k.gainPaths.bandShares = bestUpTo(bandSharesForms(), level);
    k.gainPaths.meanLuma = bestUpTo(meanLumaForms(), level);
    return k;
}

}  // namespace

const EngineKernels& engineKernels() {
    if (!gChosen) {
        const KernelLevel processor = processorKernelLevel();
        gKernels = chooseUpTo(gLimited && gLimit < processor ? gLimit : processor);
        gChosen = true;
    }
    return gKernels;
}

void limitKernelLevel(KernelLevel highest) {
    const CallLock lock;
    gLimited = true;
    gLimit = highest;
    gChosen = false;
}

void unlimitKernelLevel() {
    const CallLock lock;
    gLimited = false;
    gChosen = false;
}

}  // namespace lumivex
