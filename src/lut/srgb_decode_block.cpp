/*
 * Defines the two scalar block decoders and lists them, with the vector ones, in one constant
 * table.
 */
#include "lut/srgb_decode_block.h"

namespace lumivex {

// The tables go unused; the parameter stays so that the signature matches DecodeBlockFn.
void srgbToLinearBlockPlain(const DecodeTables&, const float* in, float* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = srgbToLinear(in[k]);
}

void srgbToLinearBlockByTable(const DecodeTables& tables, const float* in, float* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = srgbToLinearByTable(tables, in[k]);
}

namespace {

// A row means compiled in, not runnable: an x86-64 build lists avx512 even on processors without
// it.
constexpr KernelForm<DecodeBlockFn> kDecodeBlockForms[] = {
    {"plain", KernelLevel::kPlain, srgbToLinearBlockPlain},
    {"byTable", KernelLevel::kPortable, srgbToLinearBlockByTable},
#if defined(__x86_64__)
    {"avx2fma", KernelLevel::kAvx2Fma, srgbToLinearBlockAvx2Fma},
    {"avx512", KernelLevel::kAvx512, srgbToLinearBlockAvx512},
#elif defined(__aarch64__)
    {"neon", KernelLevel::kNeon, srgbToLinearBlockNeon},
#endif
};

}  // namespace

std::span<const KernelForm<DecodeBlockFn>> decodeBlockForms() { return kDecodeBlockForms; }

}  // namespace lumivex
