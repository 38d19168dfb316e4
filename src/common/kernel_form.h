// One form of an operation that has several (plain, by table, per instruction
// set), and the choice among them. Each operation lists its forms in a table,
// lowest level first; every form gives the plain form's results bit for bit.
#pragma once

#include <cstddef>
#include <span>

#include "platform/kernel_level.h"

namespace lumivex {

template <typename Fn>
struct KernelForm {
    const char* name;
    KernelLevel level;  // what the form needs to run
    Fn* run;
};

// The last form of `forms` whose level is at most `allowed`; the first form
// (the plain one, level kPlain) always qualifies.
template <typename Fn>
const KernelForm<Fn>& bestFormUpTo(std::span<const KernelForm<Fn>> forms, KernelLevel allowed) {
    size_t best = 0;
    for (size_t i = 1; i < forms.size(); ++i) {
        if (forms[i].level <= allowed) best = i;
    }
    return forms[best];
}

}  // namespace lumivex

// Target attributes of the x86-64 forms. Inside them std::fma is one
// instruction (elsewhere on x86-64 it is a call into libm, with the same,
// exactly rounded result).
#if defined(__x86_64__)
#define LUMIVEX_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#define LUMIVEX_TARGET_AVX512 __attribute__((target("avx2,fma,avx512f,avx512bw")))
#endif
