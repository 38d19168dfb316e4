#include "session/gamut_pairs.h"

#include <cstddef>
#include <iterator>

#include "common/gamut_codes.h"
#include "lut/gamut_matrices.h"
#include "media/gamut_table.h"

namespace lumivex::tool {
namespace {

// The tool has one row per engine code, in the engine's order: a code added
// on one side only stops the build here.
consteval bool rowsFollowTheEngineCodes() {
    if (std::size(kGamutTable) != std::size(kGamutCodes)) return false;
    for (size_t k = 0; k < std::size(kGamutCodes); ++k)
        if (kGamutTable[k].code != codeValue(kGamutCodes[k])) return false;
    return true;
}
static_assert(rowsFollowTheEngineCodes(), "media/gamut_table.h must list the engine's gamut codes, in order");

}  // namespace

std::vector<EngineConversion> engineConversions() {
    std::vector<EngineConversion> all;
    for (const GamutConversion& conversion : kGamutConversions) {
        EngineConversion pair{codeValue(conversion.from), codeValue(conversion.to), {}};
        for (size_t k = 0; k < pair.matrix.size(); ++k) pair.matrix[k] = conversion.matrix->m[k / 3][k % 3];
        all.push_back(pair);
    }
    return all;
}

bool engineConverts(int in, int out) { return gamutMatrixFor(in, out) != nullptr; }

std::string engineConversionList() {
    const std::vector<EngineConversion> all = engineConversions();
    std::string list;
    for (size_t k = 0; k < all.size(); ++k) {
        if (k > 0) list += k + 1 == all.size() ? " and " : ", ";
        list += std::to_string(all[k].in) + " to " + std::to_string(all[k].out);
    }
    return list;
}

}  // namespace lumivex::tool
