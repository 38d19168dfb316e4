// The gamut pairs as the engine converts them, read from the engine's own
// table (lut/gamut_matrices.h), beside the tool's rows of the same codes
// (media/gamut_table.h), which the build holds row for row to the engine's.
#pragma once

#include <string>

namespace lumivex::tool {

// Whether the engine converts input gamut `in` to output gamut `out`.
bool engineConverts(int in, int out);

// "1 to 12, 5 to 12 and 5 to 1": every pair the engine converts, in its order.
std::string engineConversionList();

}  // namespace lumivex::tool
