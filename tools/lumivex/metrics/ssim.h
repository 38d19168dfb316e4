// The structural similarity (SSIM) of two planes of values, as Wang, Bovik,
// Sheikh and Simoncelli define it: an 11 x 11 Gaussian window (sigma 1.5,
// weights summing to 1) at every position where it lies wholly inside the
// plane, C1 = (0.01 x range)^2 and C2 = (0.03 x range)^2 (the 8-bit constants
// 6.5025 and 58.5225 for a range of 255, scaled to the values' range), and
// the mean of the map.
#pragma once

#include <cstdint>

namespace lumivex::tool {

constexpr int kSsimWindow = 11;
constexpr double kSsimSigma = 1.5;

// `a` and `b` hold width x height values each, row by row. Refuses
// (ToolError) a plane narrower or lower than the window, and a range that is
// not positive and finite.
double ssim(const double* a, const double* b, uint32_t width, uint32_t height, double range);

}  // namespace lumivex::tool
