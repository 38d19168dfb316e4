// Float-to-integer conversions written out for every input, NaN and
// out-of-range values included, so that none of them is undefined.
#pragma once

#include <cstdint>

namespace lumivex {

// Truncates toward zero; NaN gives 0 and values beyond the range saturate.
inline int32_t truncateToInt32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace lumivex
