// The forms the curve stages run, as the engine chose them.
#pragma once

#include "curve/band_share_curve.h"
#include "curve/grid_gains.h"
#include "curve/split_search.h"

namespace lumivex {

struct CurveKernels {
    SplitSearchFn* splitSearch;
    BandShareCurveFn* bandShareCurve;
    GridGainsFn* gridGains;
};

}  // namespace lumivex
