// The LUT as a .cube text file: "LUT_3D_SIZE 17", then one line "R G B" per
// grid point with red varying fastest, each value the 10-bit code / 1023
// written with nine decimals, so that round(value x 1023) gives the code back.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lumivex/lut_table.h"

namespace lumivex::tool {

// The whole file as text; `title` goes into the TITLE line (quotes removed).
std::string cubeText(LutView lut, const std::string& title);

// Writes the file through a staged file.
void writeCubeFile(LutView lut, const std::string& title, const std::filesystem::path& path);

// A 3D .cube table as read: `size` points per axis, red fastest.
struct CubeTable {
    std::string title;
    int size = 0;
    std::vector<std::array<double, 3>> values;
    std::vector<long> lines;  // line number of each value triple
};

// Reads a 3D .cube file with the domain 0..1 (TITLE, DOMAIN_MIN, DOMAIN_MAX,
// LUT_3D_SIZE, comments and blank lines are understood). Throws ToolError
// naming the file and line of the first fault.
CubeTable readCubeFile(const std::filesystem::path& path);
CubeTable parseCube(const std::string& text, const std::string& name);

// The 10-bit codes of a 17-point table whose every value is code / 1023.
// Throws ToolError naming `name` otherwise.
LutCodes codesFromCube(const CubeTable& table, const std::string& name);

}  // namespace lumivex::tool
