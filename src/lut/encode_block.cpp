/*
 * Encodes a block value by value, by formula or by table, and lists the block forms with the level
 * each needs, so that a caller can pick one through a shared signature.
 */
#include "lut/encode_block.h"

namespace lumivex {

void encodeLinearBlockPlain(const EncodeTable&, const float* in, uint32_t* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = encodeLinearPlain(in[k]);
}

void encodeLinearBlockByTable(const EncodeTable& table, const float* in, uint32_t* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = encodeLinear(table, in[k]);
}

namespace {

// The NEON entry is compiled under the same condition as its function, so other builds never refer
// to it.
constexpr KernelForm<EncodeBlockFn> kEncodeBlockForms[] = {
    {"plain", KernelLevel::kPlain, encodeLinearBlockPlain},
    {"byTable", KernelLevel::kPortable, encodeLinearBlockByTable},
#if defined(__aarch64__)
    {"neon", KernelLevel::kNeon, encodeLinearBlockNeon},
#endif
};

}  // namespace

std::span<const KernelForm<EncodeBlockFn>> encodeBlockForms() { return kEncodeBlockForms; }

}  // namespace lumivex
