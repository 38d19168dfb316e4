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

#include "lut/lut3d.h"
#include "lut/lut_table.h"

namespace lumivex::tool {

// The whole file as text; `title` goes into the TITLE line (quotes removed).
std::string cubeText(LutView lut, const std::string& title);
// Any table, values written as value / scale; `comment` is the first line
// (without the "# ").
std::string cubeText(const Lut3d& lut, const std::string& title, const std::string& comment);

// The engine's LUT at `points` per axis: 17 gives its codes as they are,
// other sizes sample it by the tetrahedral interpolation the host applies.
std::string engineCubeText(LutView lut, const std::string& title, int points);

// Writes the file through a staged file.
void writeCubeFile(LutView lut, const std::string& title, const std::filesystem::path& path);

// A 3D .cube table as read: `size` points per axis, red fastest.
struct CubeTable {
    std::string title;
    int size = 0;
    std::array<double, 3> domainMin{0, 0, 0};
    std::array<double, 3> domainMax{1, 1, 1};
    std::vector<std::array<double, 3>> values;  // each 0..1, clamped
    std::vector<uint32_t> lines;                // line number of each value triple
    size_t clamped = 0;                         // values outside 0..1 that were clamped
};

// Reads a 3D .cube file: TITLE, LUT_3D_SIZE from 2 to 256, DOMAIN_MIN and
// DOMAIN_MAX (or LUT_3D_INPUT_RANGE), comments, blank lines and numbers with
// any number of decimals. Values outside 0..1 are clamped, with one warning
// naming the first. Throws ToolError naming the file and line of the first
// fault.
CubeTable readCubeFile(const std::filesystem::path& path);
CubeTable parseCube(std::istream& in, const std::string& name);
CubeTable parseCube(const std::string& text, const std::string& name);

// The table for interpolation (output scale 1).
Lut3d lutFromCube(CubeTable table);

// The 10-bit codes of a 17-point table whose every value is code / 1023.
// Throws ToolError naming `name` otherwise.
LutCodes codesFromCube(const CubeTable& table, const std::string& name);

}  // namespace lumivex::tool
