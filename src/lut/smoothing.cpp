/*
 * Holds the scalar loop of the smoothing step and the lists of its forms, chosen by target
 * architecture at compile time. The loop finishes one step over the whole table before the next;
 * this order gives the same codes as stepping entry by entry, since a code depends only on its own
 * last value and its target.
 */
#include "lut/smoothing.h"

#include <cstdint>

namespace lumivex {

void smoothEntry(LutEntry& output, const LutEntry& target) {
    // Output 100 with target 200 gives (400 + 200) / 5 = 120; a second step gives 136.
    output.r = smoothCode(output.r, target.r);
    output.g = smoothCode(output.g, target.g);
    output.b = smoothCode(output.b, target.b);
}

void blendEntriesPlain(const LutEntry targetLut[], LutEntry outputLut[], int entries, int steps) {
    // A step count of 0 or less leaves the output as it is.
    for (int step = 0; step < steps; ++step) {
        for (int i = 0; i < entries; ++i) smoothEntry(outputLut[i], targetLut[i]);
    }
}

namespace {

constexpr KernelForm<BlendFn> kBlendForms[] = {
    {"plain", KernelLevel::kPlain, blendEntriesPlain},
#if defined(__x86_64__)
    {"sse2", KernelLevel::kSse2, blendEntriesSse2},
    {"avx2", KernelLevel::kAvx2Fma, blendEntriesAvx2},
    {"avx512", KernelLevel::kAvx512, blendEntriesAvx512},
#elif defined(__aarch64__)
    {"neon", KernelLevel::kNeon, blendEntriesNeon},
#endif
};

// On x86-64 every vector form guards the target too, so the forms are the same.
constexpr KernelForm<BlendFn> kBlendTowardEncodedForms[] = {
    {"plain", KernelLevel::kPlain, blendEntriesPlain},
#if defined(__x86_64__)
    {"sse2", KernelLevel::kSse2, blendEntriesSse2},
    {"avx2", KernelLevel::kAvx2Fma, blendEntriesAvx2},
    {"avx512", KernelLevel::kAvx512, blendEntriesAvx512},
#elif defined(__aarch64__)
    {"neon", KernelLevel::kNeon, blendEntriesTowardEncodedNeon},
#endif
};

}  // namespace

// The span views a static array, so it stays valid after the call.
std::span<const KernelForm<BlendFn>> blendForms() { return kBlendForms; }

std::span<const KernelForm<BlendFn>> blendTowardEncodedForms() { return kBlendTowardEncodedForms; }

}  // namespace lumivex
