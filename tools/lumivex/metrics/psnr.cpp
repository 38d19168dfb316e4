#include "metrics/psnr.h"

#include <cmath>
#include <limits>

#include "support/tool_error.h"

namespace lumivex::tool {

double psnr(const double* a, const double* b, size_t count, double peak) {
    if (count == 0) throw ToolError("PSNR of no values");
    if (!(std::isfinite(peak) && peak > 0)) throw ToolError("the PSNR peak is not a positive number");
    double squares = 0;
    for (size_t i = 0; i < count; ++i) squares += (a[i] - b[i]) * (a[i] - b[i]);
    if (squares == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(peak * peak / (squares / static_cast<double>(count)));
}

}  // namespace lumivex::tool
