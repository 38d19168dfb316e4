#include "lut/lut_build.h"

#include <cmath>

#include "common/lut_grid.h"
#include "lut/colour_encoding.h"
#include "lut/smoothing.h"

namespace lumivex {

void applyFlatGain(const float gridLinearLuma[], float boostGain, float gridGain[]) {
    for (int i = 0; i < kLutEntries; ++i) gridGain[i] = gridLinearLuma[i] * boostGain;
}

void buildLuts(const float gridGain[], float baseScale, const GamutMatrix* matrix, bool immediate,
               LutEntry targetLut[], LutEntry outputLut[]) {
    for (int i = 0; i < kLutEntries; ++i) {
        const float factor = std::fma(gridGain[i], baseScale, baseScale);
        const GridPoint& p = kLutGrid[i];
        LutEntry& target = targetLut[i];
        encodeLutEntry(p.r * factor, p.g * factor, p.b * factor, matrix, target);
        if (immediate) {
            outputLut[i] = target;
        } else {
            smoothEntry(outputLut[i], target);
        }
    }
}

}  // namespace lumivex
