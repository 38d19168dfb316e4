// The peak signal-to-noise ratio of two sets of values: 10 log10(peak^2 /
// mean squared difference) in dB, +infinity for identical values.
#pragma once

#include <cstddef>

namespace lumivex::tool {

// Refuses (ToolError) no values and a peak that is not positive and finite.
double psnr(const double* a, const double* b, size_t count, double peak);

}  // namespace lumivex::tool
