// Hardware fused multiply-adds and wide vectors on x86-64, picked at run time.
// Inside a function marked LUMIVEX_TARGET_FAST, std::fma is one instruction and
// loops may use AVX2; elsewhere on x86-64 std::fma is a call into libm. Both
// give the same, exactly rounded, results. On arm64 fma is always one
// instruction and there is no second variant.
#pragma once

#if defined(__x86_64__)
#define LUMIVEX_TARGET_FAST __attribute__((target("avx2,fma")))
// The same with 512-bit vectors (AVX-512 foundation) on top.
#define LUMIVEX_TARGET_WIDE __attribute__((target("avx2,fma,avx512f")))
#define LUMIVEX_HAS_FAST_VARIANT 1
#else
#define LUMIVEX_TARGET_FAST
#define LUMIVEX_HAS_FAST_VARIANT 0
#endif

namespace lumivex {

// True when the LUMIVEX_TARGET_FAST variant of a kernel may run here.
inline bool cpuHasFastVariant() {
#if LUMIVEX_HAS_FAST_VARIANT
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

// True when a LUMIVEX_TARGET_WIDE variant may run here (the processor and
// the operating system support AVX-512).
inline bool cpuHasWideVariant() {
#if LUMIVEX_HAS_FAST_VARIANT
    return cpuHasFastVariant() && __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

}  // namespace lumivex
