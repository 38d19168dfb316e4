// initItm: puts a context into its neutral state and encodes the bare grid.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/lut_grid.h"
#include "curve/grid_gains.h"
#include "engine/call_lock.h"
#include "engine/kernel_choice.h"
#include "engine/process_state.h"
#include "lumivex.h"
#include "lut/gamut_matrices.h"
#include "lut/lut_build.h"
#include "platform/engine_log.h"

namespace lumivex {
namespace {

void logBanner() {
    // The banner is part of the log contract, spelling included (InitItm.LogsTheBannerAndStoresInitParam).
    LUMIVEX_LOG(kLogDebug, "============ Complie Time: 2024/11/12 10:27");
    LUMIVEX_LOG(kLogDebug, "============ Version Release");
    LUMIVEX_LOG(kLogDebug, "============ Support Device: SM7550/8550/8650/8750");
    LUMIVEX_LOG(kLogDebug, "============ Development: Orvel 9.0");
}

// Luma summed in double precision and rounded once: summing in single
// precision gives different lumas at many grid points.
float gridPointLuma(const GridPoint& p) {
    double t = static_cast<double>(p.r) * 0.299;
    t = std::fma(static_cast<double>(p.g), 0.587, t);
    t = std::fma(static_cast<double>(p.b), 0.114, t);
    return static_cast<float>(t);
}

void setNeutralFields(ItmContext& ctx, int32_t initParam) {
    ctx.reservedRatio = 8.0f;
    ctx.boostRatio = 1.0f;
    ctx.boostGain = 0.0f;
    ctx.baseScale = 1.0f;
    ctx.headroom = 1.0f;
    ctx.initParam = initParam;
    // lastFrameTime keeps whatever the host's memory holds.
    ctx.framesSinceRecalc = 0;
    ctx.sceneKey = 0;
    for (int k = 0; k < 32; ++k) {
        ctx.reservedBands[k] = 1.0f;
        ctx.bandShare[k] = 1.0f;
    }
}

}  // namespace
}  // namespace lumivex

extern "C" int32_t initItm(ItmContext* context, int32_t initParam) {
    using namespace lumivex;
    const CallLock lock;
    if (context == nullptr) return -1;

    logBanner();
    setNeutralFields(*context, initParam);
    ProcessState& process = gProcessState;
    // Under the gamut pair of the latest accepted frame of any stream.
    const GamutMatrix* matrix = gamutMatrixFor(process.inGamut, process.outGamut);
    const EngineKernels& kernels = engineKernels();
    // The grid lumas depend only on the grid, so every call would store the
    // same values again. Only this loop writes them, whole, under the call
    // lock; once it has, white's linear luma is exactly 1. The plain forms
    // compute them every time, as the reference.
    const bool lumasKnown = kernels.level != KernelLevel::kPlain && process.gridLinearLuma[kLutEntries - 1] == 1.0f;
    if (!lumasKnown) {
        for (int i = 0; i < kLutEntries; ++i) {
            const float luma = gridPointLuma(kLutGrid[i]);
            process.gridLuma[i] = luma;
            process.gridLinearLuma[i] = std::pow(luma, 2.2f);
            process.gridLumaBin[i] = gridLumaBin(luma);
        }
    }
    // The bare grid is the target encode with every gain 0 and a scale of 1:
    // each point's factor is fma(0, 1, 1) = 1 exactly, so the chosen encode
    // form gives encodeLutEntry of the grid point itself. The gains take
    // their neutral values only after it.
    std::fill(std::begin(context->gridGain), std::end(context->gridGain), 0.0f);
    const LutKernels& lut = kernels.lut;
    lut.encodeTargets(context->gridGain, 1.0f, matrix, lut.tables, lut.decodeBlock, context->outputLut);
    std::memcpy(context->gridGain, process.gridLinearLuma, sizeof context->gridGain);
    std::memcpy(context->targetLut, context->outputLut, sizeof context->targetLut);
    return 0;
}
