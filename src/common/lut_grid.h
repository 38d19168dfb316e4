// The 17x17x17 grid of the LUT: grid index k stands for the component value k/16.
#pragma once

#include <array>
#include <cstdint>

namespace lumivex {

inline constexpr int kLutGridSize = 17;
inline constexpr int kLutEntries = kLutGridSize * kLutGridSize * kLutGridSize;  // 4913

struct GridPoint {
    float r;
    float g;
    float b;
};

// Entry i: red index i % 17 (fastest), green (i / 17) % 17, blue i / 289.
constexpr std::array<GridPoint, kLutEntries> makeLutGrid() {
    std::array<GridPoint, kLutEntries> grid{};
    for (int i = 0; i < kLutEntries; ++i) {
        grid[i] = GridPoint{static_cast<float>(i % kLutGridSize) / 16.0f,
                            static_cast<float>((i / kLutGridSize) % kLutGridSize) / 16.0f,
                            static_cast<float>(i / (kLutGridSize * kLutGridSize)) / 16.0f};
    }
    return grid;
}

inline constexpr std::array<GridPoint, kLutEntries> kLutGrid = makeLutGrid();

// The lumas of every grid point that initialisation computes, as the gain
// stages read them: gamma-domain luma, that luma ^ 2.2, and the curve bin
// each luma falls in (gridLumaBin in curve/grid_gains.h).
struct GridLumaTables {
    const float* luma;
    const float* linearLuma;
    const uint8_t* lumaBin;
};

}  // namespace lumivex
