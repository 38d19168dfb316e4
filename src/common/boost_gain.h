// The gamma-domain gain of a linear boost ratio, in single precision.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace lumivex {

// 0.4545455: one step above the single value nearest 1/2.2.
inline constexpr float kGainExponent = std::bit_cast<float>(0x3EE8BA30u);

inline float boostGainFor(float ratio) { return std::pow(ratio, kGainExponent) - 1.0f; }

}  // namespace lumivex
