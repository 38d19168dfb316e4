// Turns the gain description of a context into LUT codes: every grid colour
// is scaled by baseScale x (1 + gridGain) and encoded.
#pragma once

#include "lumivex.h"
#include "lut/gamut_matrices.h"
#include "lut/lut_tables.h"

namespace lumivex {

// gridGain[i] = gridLinearLuma[i] x boostGain, for every grid point.
void applyFlatGain(const float gridLinearLuma[], float boostGain, float gridGain[]);

// Encodes every grid point, scaled by fma(gridGain, baseScale, baseScale),
// under the gamut matrix (null: pass-through) into targetLut; outputLut takes
// it at once (immediate) or by `smoothingSteps` smoothing steps. The plain
// form, one encodeLutEntry per point.
void buildLutsPlain(const float gridGain[], float baseScale, const GamutMatrix* matrix, bool immediate,
                    int smoothingSteps, LutEntry targetLut[], LutEntry outputLut[]);

// The kernels that encode the target table through the tables: plain C++,
// AVX2 with fused multiply-adds, and the same with the decode on AVX-512.
// The last two exist on x86-64 only and run where the processor has them.
enum class TargetKernel { kBaseline, kAvx2, kAvx512 };

bool targetKernelRuns(TargetKernel kernel);

// The fastest kernel this processor runs; buildLuts takes it.
TargetKernel bestTargetKernel();

// targetLut from the grid gains through the tables by the given kernel, which
// must run here. Every kernel gives the same codes as buildLutsPlain.
void encodeTargetsBy(TargetKernel kernel, const float gridGain[], float baseScale, const GamutMatrix* matrix,
                     const LutTables& tables, LutEntry targetLut[]);

// The same through the tables (encodeLutEntryFast), with hardware fused
// multiply-adds where the processor has them; null tables take the plain form.
// Equal to the plain form for every input.
void buildLuts(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
               bool immediate, int smoothingSteps, LutEntry targetLut[], LutEntry outputLut[]);

}  // namespace lumivex
