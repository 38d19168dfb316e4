// The adaptive gain curve over the 256 luma bins, sampled into gridGain.
#pragma once

#include <cstdint>

#include "common/lut_grid.h"
#include "curve/curve_params.h"
#include "lumivex.h"

namespace lumivex {

// Bin-to-bin increments of level(x) x linear light; entry 0 is 0. The level is
// 0.2 below lowBin, a cubic Hermite rise up to highBin and straight above.
void buildGainSteps(const CurveParams& params, float gainStep[256]);

// Band shares interpolated between band centres (bin 8k + 4) and smoothed by
// a 7-bin moving mean from bin 100 up; bins 0..99 are 0.
void expandBandShares(const float bandShare[32], float smoothedShare[256]);

// The bin of the curve a luma is read off at: luma x 255 truncated, held
// within 0..255.
uint8_t gridLumaBin(float luma);

// The curve adaptedGain read off at the luma of every grid point from 0.392
// up, white excepted; the others keep their gain. The plain form reads the
// lumas alone; the fast one (AVX2 where the processor has it) also reads
// their bins, grid.lumaBin[i] = gridLumaBin(grid.luma[i]), and equals it.
void sampleGridGainsPlain(const float adaptedGain[256], const float gridLuma[], float gridGain[]);
void sampleGridGains(const float adaptedGain[256], const GridLumaTables& grid, float gridGain[]);

// Gains of every grid point whose luma is 0.392 or more, and of white, from
// the gain steps weighted down where the smoothed share is crowded, read off
// at the grid lumas (gamma domain) of grid.
// Points below that luma keep the gain they had. The plain form, and the
// fast one (fused multiply-adds and AVX2 where the processor has them) that
// equals it.
void buildGridGainsPlain(const CurveParams& params, const float bandShare[32], const GridLumaTables& grid,
                         float gridGain[]);
void buildGridGains(const CurveParams& params, const float bandShare[32], const GridLumaTables& grid,
                    float gridGain[]);

}  // namespace lumivex
