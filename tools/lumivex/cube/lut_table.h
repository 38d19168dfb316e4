// A 17x17x17 LUT of 10-bit codes as the engine lays it out: entry i belongs
// to red index i % 17, green (i / 17) % 17, blue i / 289; index k stands for
// the value k / 16.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "lumivex.h"

namespace lumivex::tool {

inline constexpr int kGrid = LUMIVEX_LUT_GRID;
inline constexpr size_t kEntries = LUMIVEX_LUT_ENTRIES;
inline constexpr double kMaxCode = 1023.0;

using LutCodes = std::array<LutEntry, kEntries>;
using LutView = std::span<const LutEntry, kEntries>;

constexpr size_t lutIndex(int r, int g, int b) {
    return static_cast<size_t>(r) + static_cast<size_t>(g) * kGrid +
           static_cast<size_t>(b) * kGrid * kGrid;
}

}  // namespace lumivex::tool
