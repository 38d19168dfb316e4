// The commands that take .cube files: apply (a LUT to a picture, row by
// row) and diff (two LUTs compared, in 10-bit codes).
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cube/lut3d.h"

namespace lumivex::tool {

// Applies the .cube file (its whole chain: video range, 1D and 3D tables)
// to the picture (PNG or JPEG) and writes a 16-bit PNG, whole or not at all;
// reports it to `report` before the PNG appears. Only the result is clamped
// to 0..1.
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
    bool wholeChains = false;   // compared as applied, on a grid over 0..1
};
LutDifference compareLuts(const Lut3d& a, const Lut3d& b);
// Two .cube files: their 3D tables as compareLuts does when both are 3D
// tables alone; otherwise each file applied whole (video range at 10 bits)
// at the points of a grid over 0..1 of max(17, their 3D sizes) per axis.
LutDifference compareCubes(const CubeTransform& a, const CubeTransform& b);

// `lumivex diff`: the report, then "same: ..." and 0 when the largest
// difference of any channel is at most maxCodes, else "different: ..." and 1.
int runDiff(const std::filesystem::path& a, const std::filesystem::path& b, double maxCodes, std::FILE* report,
            const std::string& reportName);

// The report of `lumivex diff`.
std::string differenceReport(const LutDifference& d, const std::string& a, const std::string& b);

}  // namespace lumivex::tool
