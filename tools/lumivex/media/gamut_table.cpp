#include "media/gamut_table.h"

#include <string>

namespace lumivex::tool {
namespace {

constexpr const GamutRow* rowOf(int code) {
    for (const GamutRow& row : kGamutTable)
        if (row.code == code) return &row;
    return nullptr;
}
constexpr bool hasRow(int code) { return rowOf(code) != nullptr; }
static_assert(hasRow(LUMIVEX_GAMUT_BT709), "BT.709's row stands in for codes outside the table");

}  // namespace

const GamutRow& gamutRow(int code) {
    const GamutRow* row = rowOf(code);
    return row != nullptr ? *row : *rowOf(LUMIVEX_GAMUT_BT709);
}

const GamutRow* gamutRowOfCicp(int cicp) {
    for (const GamutRow& row : kGamutTable)
        if (row.cicpPrimaries == cicp) return &row;
    return nullptr;
}

std::string gamutCodeList() {
    std::string list;
    for (const GamutRow& row : kGamutTable) {
        if (!list.empty()) list += ", ";
        list += std::to_string(row.code) + " " + row.name;
    }
    return list;
}

}  // namespace lumivex::tool
