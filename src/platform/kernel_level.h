// The levels a kernel form may need, and the highest one this processor runs.
// Every operation with several forms lists them lowest level first; the
// engine runs, for each, the last form whose level this process allows.
#pragma once

#include <cstdint>

namespace lumivex {

// Levels in rising order. Levels of another architecture are never compiled
// in, so the order only ever compares levels of one architecture.
enum class KernelLevel : uint8_t {
    kPlain,     // the reference forms: the formulas as written, libm for every power
    kPortable,  // forms by table or without branches, in ordinary C++
    kSse2,      // x86-64: SSE2, part of every x86-64 processor
    kAvx2Fma,   // x86-64: AVX2 and FMA, 256-bit registers saved by the operating system
    kAvx512,    // x86-64: the above plus AVX-512F and AVX-512BW, 512-bit and mask registers saved
    kNeon,      // arm64: Advanced SIMD, part of every arm64 processor
};

// The levels of this build, lowest first, and how many there are.
const KernelLevel* kernelLevelsOfThisBuild(int& count);

// The highest level this processor and operating system run. It asks the
// processor each time; the engine asks once per process.
KernelLevel processorKernelLevel();

// "plain", "portable", "sse2", "avx2fma", "avx512" or "neon".
const char* kernelLevelName(KernelLevel level);

}  // namespace lumivex
