// The gamut pairs as the engine converts them, read from the engine's own
// table (lut/gamut_matrices.h), beside the tool's rows of the same codes
// (media/gamut_table.h), which the build holds row for row to the engine's.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace lumivex::tool {

// One pair the engine converts, with its matrix (row-major; row k gives
// output channel k), as the engine holds it.
struct EngineConversion {
    int in;
    int out;
    std::array<float, 9> matrix;
};
// Every pair, in the engine's order.
std::vector<EngineConversion> engineConversions();

// Whether the engine converts input gamut `in` to output gamut `out`.
bool engineConverts(int in, int out);

// "1 to 12, 5 to 12 and 5 to 1": every pair the engine converts, in its order.
std::string engineConversionList();

}  // namespace lumivex::tool
