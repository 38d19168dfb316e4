#include "platform/kernel_level.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace lumivex {
namespace {

#if defined(__x86_64__)
constexpr KernelLevel kLevels[] = {KernelLevel::kPlain, KernelLevel::kPortable, KernelLevel::kSse2,
                                   KernelLevel::kAvx2Fma, KernelLevel::kAvx512};

// CPUID leaf 1, ECX.
constexpr unsigned kFma = 1u << 12;
constexpr unsigned kOsXsave = 1u << 27;  // the OS has turned on XSAVE, so XGETBV may run
constexpr unsigned kAvx = 1u << 28;
// CPUID leaf 7 sub-leaf 0, EBX.
constexpr unsigned kAvx2 = 1u << 5;
constexpr unsigned kAvx512F = 1u << 16;
constexpr unsigned kAvx512Bw = 1u << 30;
// XCR0: register state the OS saves on a context switch.
constexpr unsigned kXmmYmmState = 0x6u;    // SSE and upper 128 bits of the YMM registers
constexpr unsigned kZmmState = 0xE0u;      // opmask, upper 256 bits of ZMM0-15, ZMM16-31

unsigned enabledRegisterState() {
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}
#elif defined(__aarch64__)
constexpr KernelLevel kLevels[] = {KernelLevel::kPlain, KernelLevel::kPortable, KernelLevel::kNeon};
#else
constexpr KernelLevel kLevels[] = {KernelLevel::kPlain, KernelLevel::kPortable};
#endif

}  // namespace

const KernelLevel* kernelLevelsOfThisBuild(int& count) {
    count = static_cast<int>(sizeof kLevels / sizeof kLevels[0]);
    return kLevels;
}

// x86-64: kAvx2Fma needs the AVX, AVX2 and FMA bits and an OS that saves the
// YMM registers (OSXSAVE set and XCR0 bits 1-2); kAvx512 needs kAvx2Fma, the
// AVX-512F and AVX-512BW bits and XCR0 bits 5-7 for the mask and ZMM
// registers. SSE2 is part of x86-64. arm64: Advanced SIMD is part of the
// architecture.
KernelLevel processorKernelLevel() {
#if defined(__x86_64__)
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return KernelLevel::kSse2;
    const unsigned leaf1 = ecx;
    if ((leaf1 & (kOsXsave | kAvx | kFma)) != (kOsXsave | kAvx | kFma)) return KernelLevel::kSse2;
    const unsigned state = enabledRegisterState();
    if ((state & kXmmYmmState) != kXmmYmmState) return KernelLevel::kSse2;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return KernelLevel::kSse2;
    const unsigned leaf7 = ebx;
    if ((leaf7 & kAvx2) == 0) return KernelLevel::kSse2;
    if ((leaf7 & (kAvx512F | kAvx512Bw)) != (kAvx512F | kAvx512Bw)) return KernelLevel::kAvx2Fma;
    if ((state & kZmmState) != kZmmState) return KernelLevel::kAvx2Fma;
    return KernelLevel::kAvx512;
#elif defined(__aarch64__)
    return KernelLevel::kNeon;
#else
    return KernelLevel::kPortable;
#endif
}

const char* kernelLevelName(KernelLevel level) {
    switch (level) {
        case KernelLevel::kPlain: return "plain";
        case KernelLevel::kPortable: return "portable";
        case KernelLevel::kSse2: return "sse2";
        case KernelLevel::kAvx2Fma: return "avx2fma";
        case KernelLevel::kAvx512: return "avx512";
        case KernelLevel::kNeon: return "neon";
    }
    return "unknown";
}

}  // namespace lumivex
