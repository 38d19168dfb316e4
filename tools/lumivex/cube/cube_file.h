// .cube LUT files. Writing: "LUT_3D_SIZE N", then one line "R G B" per grid
// point with red varying fastest, each value written with nine decimals (for
// the engine's LUT the 10-bit code / 1023, so that round(value x 1023) gives
// the code back). Reading: any 3D .cube file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include "cube/lut3d.h"
#include "cube/lut_table.h"

namespace lumivex::tool {

// The whole file as text; `title` goes into the TITLE line (quotes removed).
std::string cubeText(LutView lut, const std::string& title);
// Any table, values written as value / scale; `comment` is the first line
// (without the "# ").
std::string cubeText(const Lut3d& lut, const std::string& title, const std::string& comment);

// The engine's LUT at `points` per axis: 17 gives its codes as they are,
// other sizes sample it by the tetrahedral interpolation the host applies.
std::string engineCubeText(LutView lut, const std::string& title, int points);

// A .cube file as read: a 3D table (`size` points per axis, red fastest),
// a 1D table (`size1d` entries), or both (a 1D shaper, then the 3D table).
struct CubeTable {
    std::string title;
    int size = 0;  // 0: no 3D table
    std::array<double, 3> domainMin{0, 0, 0};
    std::array<double, 3> domainMax{1, 1, 1};
    std::vector<std::array<double, 3>> values;  // as written, not clamped
    std::vector<uint32_t> lines;                // line number of each value triple
    int size1d = 0;  // 0: no 1D table
    std::array<double, 3> domainMin1d{0, 0, 0};
    std::array<double, 3> domainMax1d{1, 1, 1};
    std::vector<std::array<double, 3>> values1d;  // as written, not clamped
    std::vector<uint32_t> lines1d;
    bool inVideoRange = false;   // LUT_IN_VIDEO_RANGE
    bool outVideoRange = false;  // LUT_OUT_VIDEO_RANGE
};

inline constexpr double kMaxCubeMagnitude = 1e9;

// Reads a .cube file: TITLE, LUT_3D_SIZE from 2 to 256, LUT_1D_SIZE from 2
// to 65536 (with both, the 1D lines come first), DOMAIN_MIN and DOMAIN_MAX
// (of the file's only table), LUT_1D_INPUT_RANGE, LUT_3D_INPUT_RANGE,
// LUT_IN_VIDEO_RANGE, LUT_OUT_VIDEO_RANGE; keywords in any case; comments on
// lines of their own or after the values; blank lines; a UTF-8 BOM; lines
// ended by LF, CR LF or CR; numbers with any number of decimals or an
// exponent, each within kMaxCubeMagnitude of 0 (so that no sum, difference
// or quotient on the way through the tables leaves the range of a double).
// Values are kept as written, inside 0..1 or not. Throws
// ToolError "FILE:LINE:COLUMN: ..." naming what was expected at the first
// fault ("FILE:LINE: ..." for faults of the whole file).
CubeTable readCubeFile(const std::filesystem::path& path);
CubeTable parseCube(std::istream& in, const std::string& name);
CubeTable parseCube(const std::string& text, const std::string& name);

// What the file does, for applying it.
CubeTransform transformFromCube(CubeTable table);

// Points per axis at which lutFromCube samples a file that is more than a
// 3D table; 65 = 4 x 16 + 1, so k/16 falls on the grid.
inline constexpr int kChainSamplePoints = 65;

// A 3D table for interpolation (output scale 1): the file's own for a 3D
// table alone, else the file's whole chain sampled at kChainSamplePoints
// per axis over 0..1 (video range at 10 bits).
Lut3d lutFromCube(CubeTable table);

// The 10-bit codes of a 17-point table whose every value is code / 1023.
// Throws ToolError naming `name` otherwise.
LutCodes codesFromCube(const CubeTable& table, const std::string& name);

}  // namespace lumivex::tool
