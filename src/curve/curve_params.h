// Parameters of the gain curve, estimated from one frame's luma histogram.
#pragma once

#include "curve/split_search.h"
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
// at white. The split is found by `splitSearch`, one of the split search's forms.
void estimateCurveParams(CurveParams& params, const LumaHistogram& histogram, float boostGain, float meanLuma,
                         SplitSearchFn* splitSearch);

// meanLuma x 255 truncated toward zero, at least 128 and at most 255. NaN gives 128.
int lowBinFor(float meanLuma);

}  // namespace lumivex
