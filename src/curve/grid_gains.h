// The adaptive gain curve over the 256 luma bins, sampled into gridGain.
#pragma once

#include <cstdint>
#include <span>

#include "common/kernel_form.h"
#include "common/lut_grid.h"
#include "curve/curve_params.h"
#include "lumivex.h"

namespace lumivex {

// Bin-to-bin increments of level(x) x linear light; entry 0 is 0. The level is
// 0.2 below lowBin, a cubic Hermite rise up to highBin and straight above.
void buildGainSteps(const CurveParams& params, float gainStep[256]);

// The bin of the curve a luma is read off at: luma x 255 truncated, held
// within 0..255.
uint8_t gridLumaBin(float luma);

// The curve adaptedGain read off at the luma of every grid point from 0.392
// up, white excepted; the others keep their gain. The plain form reads the
// lumas alone; the AVX2 one also reads their bins,
// grid.lumaBin[i] = gridLumaBin(grid.luma[i]), and the NEON one computes
// them; each equals the plain one.
void sampleGridGainsPlain(const float adaptedGain[256], const float gridLuma[], float gridGain[]);
#if defined(__x86_64__)
void sampleGridGainsAvx2Fma(const float adaptedGain[256], const GridLumaTables& grid, float gridGain[]);
#elif defined(__aarch64__)
void sampleGridGainsNeon(const float adaptedGain[256], const GridLumaTables& grid, float gridGain[]);
#endif

// Gains of every grid point whose luma is 0.392 or more, and of white, from
// the gain steps weighted down where the smoothed share (the band share
// curve) is crowded, read off at the grid lumas (gamma domain) of grid.
// Points below that luma keep the gain they had.
using GridGainsFn = void(const CurveParams& params, const float smoothedShare[256], const GridLumaTables& grid,
                         float gridGain[]);

void buildGridGainsPlain(const CurveParams& params, const float smoothedShare[256], const GridLumaTables& grid,
                         float gridGain[]);
#if defined(__x86_64__)
// Fused multiply-adds in one instruction and the AVX2 sampler.
void buildGridGainsAvx2Fma(const CurveParams& params, const float smoothedShare[256], const GridLumaTables& grid,
                           float gridGain[]);
#elif defined(__aarch64__)
// buildGainSteps in four lanes; the same steps.
void buildGainStepsNeon(const CurveParams& params, float gainStep[256]);
// The NEON gain steps, weights and sampler.
void buildGridGainsNeon(const CurveParams& params, const float smoothedShare[256], const GridLumaTables& grid,
                        float gridGain[]);
#endif

// Every form of this build, plain first; each gives the plain form's gains.
std::span<const KernelForm<GridGainsFn>> gridGainsForms();

}  // namespace lumivex
