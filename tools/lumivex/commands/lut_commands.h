// The commands that take .cube files: apply (a LUT to a picture, row by
// row) and diff (two LUTs compared, in 10-bit codes).
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "lut/lut3d.h"

namespace lumivex::tool {

// Applies the .cube file to the picture (PNG or JPEG) and writes a 16-bit
// PNG, whole or not at all; reports it to `report` before the PNG appears.
void applyCubeFile(const std::filesystem::path& cube, const std::filesystem::path& picture,
                   const std::filesystem::path& output, Interpolation how, std::FILE* report,
                   const std::string& reportName = "standard output");

// Largest and mean absolute difference per channel, in 10-bit codes
// (value x 1023). Tables of one size and domain are compared entry by
// entry; otherwise at the grid points of the one with more points (the
// first when equal), the other sampled there by tetrahedral interpolation.
struct LutDifference {
    std::array<double, 3> largest{};
    std::array<double, 3> mean{};
    size_t points = 0;
    bool interpolated = false;  // the grids differ
    bool onSecondGrid = false;  // compared at the grid points of b
};
LutDifference compareLuts(const Lut3d& a, const Lut3d& b);

// The report of `lumivex diff`.
std::string differenceReport(const LutDifference& d, const std::string& a, const std::string& b);

}  // namespace lumivex::tool
