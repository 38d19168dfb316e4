// ICtCp of absolute light (BT.2100, PQ) and the colour difference of
// BT.2124, Delta E ITP, of which 1 is about one just-noticeable difference.
#pragma once

#include <array>

namespace lumivex::tool {

// BT.2020 linear RGB in cd/m^2 (each channel taken as at least 0, PQ's
// 10000 cd/m^2 at most) to I, Ct, Cp: LMS by BT.2100's matrix, PQ of each
// with 10000 cd/m^2 as 1, then BT.2100's ICtCp matrix.
std::array<double, 3> ictcpFromNits(const std::array<double, 3>& rgb);

// 720 x sqrt(dI^2 + dT^2 + dP^2) with T = Ct / 2 and P = Cp (BT.2124).
double deltaEItp(const std::array<double, 3>& ictcpA, const std::array<double, 3>& ictcpB);

}  // namespace lumivex::tool
