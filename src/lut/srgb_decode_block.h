// The decode of a block of values at once: with AVX2 four at a time, or with
// AVX-512 eight, on x86-64 processors that have them, with NEON two at a time
// on arm64, else one at a time.
// Equal to srgbToLinear for every value either way.
#pragma once

#include "lut/srgb_decode.h"

namespace lumivex {

// out[k] = srgbToLinear(in[k]) for k < n.
void srgbToLinearBlock(const DecodeTables& tables, const float* in, float* out, int n);

#if defined(__x86_64__)
// The same four values at a time; needs AVX2 and FMA.
void srgbToLinearBlockAvx2(const DecodeTables& tables, const float* in, float* out, int n);

// The same eight values at a time; needs AVX-512 (cpuHasWideVariant).
void srgbToLinearBlockAvx512(const DecodeTables& tables, const float* in, float* out, int n);
#elif defined(__aarch64__)
// The same two values at a time with NEON, which every arm64 processor has.
void srgbToLinearBlockNeon(const DecodeTables& tables, const float* in, float* out, int n);
#endif

}  // namespace lumivex
