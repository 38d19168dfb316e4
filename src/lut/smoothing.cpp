#include "lut/smoothing.h"

#include "common/lut_grid.h"

namespace lumivex {

// For codes in 0..1023, trunc(0.8f * o + 0.2f * t) in single precision equals
// floor((4o + t) / 5) exactly; the integer form is also defined for any value
// a host may have left in the table.
uint32_t smoothCode(uint32_t output, uint32_t target) {
    const uint64_t weighted = 4u * static_cast<uint64_t>(output) + target;
    return static_cast<uint32_t>(weighted / 5u);
}

void smoothEntry(LutEntry& output, const LutEntry& target) {
    output.r = smoothCode(output.r, target.r);
    output.g = smoothCode(output.g, target.g);
    output.b = smoothCode(output.b, target.b);
}

void blendOutputLut(const LutEntry targetLut[], LutEntry outputLut[]) {
    for (int i = 0; i < kLutEntries; ++i) smoothEntry(outputLut[i], targetLut[i]);
}

}  // namespace lumivex
