// Turns the gain description of a context into LUT codes: every grid colour
// is scaled by baseScale x (1 + gridGain) and encoded.
#pragma once

#include <span>

#include "common/kernel_form.h"
#include "lumivex.h"
#include "lut/gamut_matrices.h"
#include "lut/lut_tables.h"
#include "lut/smoothing.h"
#include "lut/srgb_decode_block.h"

namespace lumivex {

// gridGain[i] = gridLinearLuma[i] x boostGain, for every grid point.
using FlatGainFn = void(const float gridLinearLuma[], float boostGain, float gridGain[]);

// The plain form, in blocks the compiler vectorises.
void applyFlatGain(const float gridLinearLuma[], float boostGain, float gridGain[]);
#if defined(__aarch64__)
// Sixteen products a step on NEON; the same products.
void applyFlatGainNeon(const float gridLinearLuma[], float boostGain, float gridGain[]);
#endif

// Every form of this build, plain first; each gives the plain form's gains.
std::span<const KernelForm<FlatGainFn>> flatGainForms();

// targetLut[i]: grid point i scaled by fma(gridGain[i], baseScale, baseScale),
// converted through the gamut matrix (null: pass-through) and quantised.
// The forms by table read `tables` and, under a matrix, decode blocks of
// values by `decodeBlock`; the plain form reads neither.
using EncodeTargetsFn = void(const float gridGain[], float baseScale, const GamutMatrix* matrix,
                             const LutTables* tables, DecodeBlockFn* decodeBlock, LutEntry targetLut[]);

// One encodeLutEntry per point.
void encodeTargetsPlain(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
                        DecodeBlockFn* decodeBlock, LutEntry targetLut[]);
// Through the tables, blocks of 16 points in loops the compiler vectorises.
void encodeTargetsByTable(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
                          DecodeBlockFn* decodeBlock, LutEntry targetLut[]);
#if defined(__x86_64__)
// The same with AVX2 for the pass-through and one-instruction fused multiply-adds.
void encodeTargetsAvx2Fma(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
                          DecodeBlockFn* decodeBlock, LutEntry targetLut[]);
#elif defined(__aarch64__)
// NEON for the pass-through and for the matrix, the table for the encode under it.
void encodeTargetsNeon(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
                       DecodeBlockFn* decodeBlock, LutEntry targetLut[]);
#endif

// Every form of this build, plain first; each gives the plain form's codes.
std::span<const KernelForm<EncodeTargetsFn>> encodeTargetsForms();

// The forms a LUT build runs, as the engine chose them.
struct LutKernels {
    EncodeTargetsFn* encodeTargets;
    DecodeBlockFn* decodeBlock;
    BlendFn* blend;
    BlendFn* blendTowardEncoded;  // a form of blendTowardEncodedForms, for buildLuts' steps
    const LutTables* tables;      // may be null only where encodeTargets is the plain form
};

// Encodes targetLut from the grid gains; outputLut takes it at once
// (immediate) or by `smoothingSteps` smoothing steps.
void buildLuts(const LutKernels& kernels, const float gridGain[], float baseScale, const GamutMatrix* matrix,
               bool immediate, int smoothingSteps, LutEntry targetLut[], LutEntry outputLut[]);

}  // namespace lumivex
