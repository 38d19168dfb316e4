// The encode of a block of linear values at once: out[k] =
// encodeLinearPlain(in[k]) for k < n, by formula, by table one value at a
// time, or by table in NEON lanes. Every form equals encodeLinearPlain for
// every value.
#pragma once

#include <cstdint>
#include <span>

#include "common/kernel_form.h"
#include "lut/encode_table.h"

namespace lumivex {

using EncodeBlockFn = void(const EncodeTable& table, const float* in, uint32_t* out, int n);

// encodeLinearPlain itself; reads no table.
void encodeLinearBlockPlain(const EncodeTable& table, const float* in, uint32_t* out, int n);
// encodeLinear one value at a time.
void encodeLinearBlockByTable(const EncodeTable& table, const float* in, uint32_t* out, int n);
#if defined(__aarch64__)
// Four lanes a step (lut/encode_lanes_neon.h), the rest by table.
void encodeLinearBlockNeon(const EncodeTable& table, const float* in, uint32_t* out, int n);
#endif

// Every form of this build, plain first.
std::span<const KernelForm<EncodeBlockFn>> encodeBlockForms();

}  // namespace lumivex
