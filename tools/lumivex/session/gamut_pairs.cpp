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

bool engineConverts(int in, int out) { return gamutMatrixFor(in, out) != nullptr; }

std::string engineConversionList() {
    std::string list;
    const size_t count = std::size(kGamutConversions);
    for (size_t k = 0; k < count; ++k) {
        if (k > 0) list += k + 1 == count ? " and " : ", ";
        list += std::to_string(codeValue(kGamutConversions[k].from)) + " to " +
                std::to_string(codeValue(kGamutConversions[k].to));
    }
    return list;
}

}  // namespace lumivex::tool
