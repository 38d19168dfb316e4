// The sRGB transfer function (IEC 61966-2-1) in double precision, for the
// pictures and plots the tool draws; the engine has its own.
#pragma once

namespace lumivex::tool {

// Encoded value 0..1 to linear light 0..1.
double srgbToLinear(double encoded);
// Linear light to encoded value; values outside 0..1 are clamped first.
double linearToSrgb(double linear);

}  // namespace lumivex::tool
