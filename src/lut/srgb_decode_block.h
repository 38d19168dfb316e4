// The decode of a block of values at once: out[k] = srgbToLinear(in[k]) for
// k < n, by formula, by table one value at a time, or by table in vector
// lanes (AVX2 four at a time, AVX-512 eight, NEON four). Every form equals
// srgbToLinear for every value.
#pragma once

#include <span>

#include "common/kernel_form.h"
#include "lut/srgb_decode.h"

namespace lumivex {

using DecodeBlockFn = void(const DecodeTables& tables, const float* in, float* out, int n);

// srgbToLinear itself; reads no table.
void srgbToLinearBlockPlain(const DecodeTables& tables, const float* in, float* out, int n);
// srgbToLinearByTable one value at a time.
void srgbToLinearBlockByTable(const DecodeTables& tables, const float* in, float* out, int n);
#if defined(__x86_64__)
void srgbToLinearBlockAvx2Fma(const DecodeTables& tables, const float* in, float* out, int n);
void srgbToLinearBlockAvx512(const DecodeTables& tables, const float* in, float* out, int n);
#elif defined(__aarch64__)
void srgbToLinearBlockNeon(const DecodeTables& tables, const float* in, float* out, int n);
#endif

// Every form of this build, plain first.
std::span<const KernelForm<DecodeBlockFn>> decodeBlockForms();

}  // namespace lumivex
