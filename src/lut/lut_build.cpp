#include "lut/lut_build.h"

#include <cmath>
#include <cstring>

#include "common/lut_grid.h"
#include "lut/colour_encoding.h"
#include "lut/lut_build_blocks.h"

namespace lumivex {

void applyFlatGain(const float gridLinearLuma[], float boostGain, float gridGain[]) {
    // Blocks of eight through local arrays, which the compiler turns into
    // vector code (it need not fear the two tables overlapping); same products.
    int i = 0;
    for (; i + 8 <= kLutEntries; i += 8) {
        float block[8];
        std::memcpy(block, gridLinearLuma + i, sizeof block);
        for (float& v : block) v *= boostGain;
        std::memcpy(gridGain + i, block, sizeof block);
    }
    for (; i < kLutEntries; ++i) gridGain[i] = gridLinearLuma[i] * boostGain;
}

void encodeTargetsPlain(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables*,
                        DecodeBlockFn*, LutEntry targetLut[]) {
    for (int i = 0; i < kLutEntries; ++i) {
        const float factor = std::fma(gridGain[i], baseScale, baseScale);
        const GridPoint& p = kLutGrid[i];
        encodeLutEntry(p.r * factor, p.g * factor, p.b * factor, matrix, targetLut[i]);
    }
}

void encodeTargetsByTable(const float gridGain[], float baseScale, const GamutMatrix* matrix, const LutTables* tables,
                          DecodeBlockFn* decodeBlock, LutEntry targetLut[]) {
    lut_build_detail::encodeTargetsInBlocks(gridGain, baseScale, matrix, *tables, decodeBlock, targetLut);
}

namespace {

constexpr KernelForm<FlatGainFn> kFlatGainForms[] = {
    {"plain", KernelLevel::kPlain, applyFlatGain},
#if defined(__aarch64__)
    {"neon", KernelLevel::kNeon, applyFlatGainNeon},
#endif
};

constexpr KernelForm<EncodeTargetsFn> kEncodeTargetsForms[] = {
    {"plain", KernelLevel::kPlain, encodeTargetsPlain},
    {"byTable", KernelLevel::kPortable, encodeTargetsByTable},
#if defined(__x86_64__)
    {"avx2fma", KernelLevel::kAvx2Fma, encodeTargetsAvx2Fma},
#elif defined(__aarch64__)
    {"neon", KernelLevel::kNeon, encodeTargetsNeon},
#endif
};

}  // namespace

std::span<const KernelForm<FlatGainFn>> flatGainForms() { return kFlatGainForms; }

std::span<const KernelForm<EncodeTargetsFn>> encodeTargetsForms() { return kEncodeTargetsForms; }

void buildLuts(const LutKernels& kernels, const float gridGain[], float baseScale, const GamutMatrix* matrix,
               bool immediate, int smoothingSteps, LutEntry targetLut[], LutEntry outputLut[]) {
    kernels.encodeTargets(gridGain, baseScale, matrix, kernels.tables, kernels.decodeBlock, targetLut);
    // Each output code takes its steps toward the new target; the encode never
    // reads the output, so the steps can follow the whole table. Every target
    // code is 0..1023 now, as the encode quantises.
    if (immediate) {
        std::memcpy(outputLut, targetLut, sizeof(LutEntry) * kLutEntries);
    } else {
        kernels.blendTowardEncoded(targetLut, outputLut, kLutEntries, smoothingSteps);
    }
}

}  // namespace lumivex
