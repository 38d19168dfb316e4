#include "media/gamut_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lumivex::tool {
namespace {

TEST(GamutTable, CodesNamesAndCicpCodesAreEachOnce) {
    std::set<int> codes, cicp;
    std::set<std::string> names, encodings;
    for (const GamutRow& row : kGamutTable) {
        EXPECT_TRUE(codes.insert(row.code).second) << row.code;
        EXPECT_TRUE(cicp.insert(row.cicpPrimaries).second) << row.code;
        EXPECT_TRUE(names.insert(row.name).second) << row.code;
        EXPECT_TRUE(encodings.insert(row.encodingName).second) << row.code;
    }
}

// H.273's ColourPrimaries of each gamut, and BT.709 standing in for codes
// outside the table, as the engine passes their colours through.
TEST(GamutTable, RowsAreFoundByCodeAndByCicp) {
    const struct {
        int code;
        int cicp;
        const char* name;
        const char* encoding;
    } cases[] = {{LUMIVEX_GAMUT_BT709, 1, "BT.709", "sRGB"},
                 {LUMIVEX_GAMUT_SMPTE_C, 6, "SMPTE-C", "SMPTE-C"},
                 {LUMIVEX_GAMUT_P3, 12, "P3", "Display P3"},
                 {0, 1, "BT.709", "sRGB"},
                 {7, 1, "BT.709", "sRGB"},
                 {255, 1, "BT.709", "sRGB"}};
    for (const auto& c : cases) {
        const GamutRow& row = gamutRow(c.code);
        EXPECT_EQ(row.cicpPrimaries, c.cicp) << c.code;
        EXPECT_STREQ(row.name, c.name) << c.code;
        EXPECT_STREQ(row.encodingName, c.encoding) << c.code;
    }
    for (const int cicp : {1, 6, 12}) {
        ASSERT_NE(gamutRowOfCicp(cicp), nullptr) << cicp;
        EXPECT_EQ(gamutRowOfCicp(cicp)->cicpPrimaries, cicp);
    }
    for (const int cicp : {0, 2, 9, 255}) EXPECT_EQ(gamutRowOfCicp(cicp), nullptr) << cicp;
    EXPECT_TRUE(gamutRow(LUMIVEX_GAMUT_BT709).pngSrgbChunk);
    EXPECT_FALSE(gamutRow(LUMIVEX_GAMUT_P3).pngSrgbChunk);
}

TEST(GamutTable, TheCodeListNamesEveryRowInOrder) {
    EXPECT_EQ(gamutCodeList(), "1 BT.709, 5 SMPTE-C, 12 P3");
}

}  // namespace
}  // namespace lumivex::tool
