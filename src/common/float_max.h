// std::fmax by one compare, for the AVX2 kernels: GCC calls libm for
// std::fmax on x86-64, and a call per loop step costs more than the step.
#pragma once

#include <cmath>

namespace lumivex {

// std::fmax itself; the plain kernels use it.
struct LibmMax {
    static float of(float a, float b) { return std::fmax(a, b); }
};

// Equals std::fmax(a, b) whenever b is not NaN, a is not a signalling NaN
// (arithmetic never makes one) and a and b are not zeros of opposite signs: a
// quiet NaN a gives b, as std::fmax does.
struct CompareMax {
    static float of(float a, float b) { return a > b ? a : b; }
};

}  // namespace lumivex
