// Parameters of the gain curve, estimated from one frame's luma histogram.
#pragma once

#include "lumivex.h"

namespace lumivex {

// Levels and slopes are per unit of normalised luma x = bin / 255.
struct CurveParams {
    float lowBin;     // below it the level stays at baseLevel; 128..255
    float highBin;    // end of the rising segment; 216..255, never below lowBin
    float slope;      // limited average slope of the rise, 0..0.65
    float endSlope;   // slope at highBin and above, twice slope
    float baseLevel;  // level at lowBin, always 0.2
    float endLevel;   // level at highBin
};

// Low bin from the mean luma, high bin from a two-class (between-class
// variance) split of the tail above it, slope so the level reaches boostGain
// at white.
void estimateCurveParams(CurveParams& params, const LumaHistogram& histogram, float boostGain,
                         float meanLuma);

// Best split of the tail low..255 (low below 232) by between-class variance:
// the bin in low + 1..254 of the highest score, the lower one on equal
// scores, low + 1 when none scores above 0. The plain form, and the fast one
// (fused multiply-adds where the processor has them) that equals it.
int bestSplitBinPlain(const LumaHistogram& histogram, int low);
int bestSplitBin(const LumaHistogram& histogram, int low);

// meanLuma x 255 truncated toward zero, at least 128 and at most 255. NaN gives 128.
int lowBinFor(float meanLuma);

}  // namespace lumivex
