#include "lut/lut_build.h"

#include <cmath>

#include "engine/process_state.h"
#include "lut/colour_encoding.h"
#include "lut/lut_grid.h"

namespace lumivex {

// For codes in 0..1023, trunc(0.8f * o + 0.2f * t) in single precision equals
// floor((4o + t) / 5) exactly; the integer form is also defined for any value
// a host may have left in the table.
uint32_t smoothCode(uint32_t output, uint32_t target) {
    const uint64_t weighted = 4u * static_cast<uint64_t>(output) + target;
    return static_cast<uint32_t>(weighted / 5u);
}

namespace {

void smoothEntry(LutEntry& output, const LutEntry& target) {
    output.r = smoothCode(output.r, target.r);
    output.g = smoothCode(output.g, target.g);
    output.b = smoothCode(output.b, target.b);
}

}  // namespace

void applyFlatGain(ItmContext& ctx) {
    for (int i = 0; i < kLutEntries; ++i) {
        ctx.gridGain[i] = gGridLinearLuma[i] * ctx.boostGain;
    }
}

void buildLuts(ItmContext& ctx, bool immediate) {
    for (int i = 0; i < kLutEntries; ++i) {
        const float factor = std::fma(ctx.gridGain[i], ctx.baseScale, ctx.baseScale);
        const GridPoint& p = kLutGrid[i];
        LutEntry& target = ctx.targetLut[i];
        encodeLutEntry(p.r * factor, p.g * factor, p.b * factor, target);
        if (immediate) {
            ctx.outputLut[i] = target;
        } else {
            smoothEntry(ctx.outputLut[i], target);
        }
    }
}

void blendOutputLut(ItmContext& ctx) {
    for (int i = 0; i < kLutEntries; ++i) {
        smoothEntry(ctx.outputLut[i], ctx.targetLut[i]);
    }
}

}  // namespace lumivex
