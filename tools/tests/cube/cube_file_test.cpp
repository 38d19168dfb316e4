#include "cube/cube_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "plot/curve_plot.h"
#include "support/tool_error.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

LutCodes randomCodes(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> code(0, 1023);
    LutCodes lut{};
    for (LutEntry& e : lut) e = {code(random), code(random), code(random)};
    lut[0] = {0, 0, 0};
    lut[kEntries - 1] = {1023, 1023, 1023};
    lut[1] = {1, 1022, 512};
    return lut;
}

bool sameCodes(const LutCodes& a, const LutCodes& b) {
    for (size_t i = 0; i < kEntries; ++i)
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) return false;
    return true;
}

// The file as the commands write it: the text through a staged file.
void writeCubeFile(LutView lut, const std::string& title, const std::filesystem::path& path) {
    writeTextFile(path, cubeText(lut, title));
}

TEST(CubeFile, ReadingTheFileBackGivesEveryCodeExactly) {
    TempDir dir;
    for (unsigned seed : {1u, 2u, 3u}) {
        const LutCodes lut = randomCodes(seed);
        writeCubeFile(lut, "round trip", dir / "lut.cube");
        const CubeTable table = readCubeFile(dir / "lut.cube");
        EXPECT_EQ(table.title, "round trip");
        EXPECT_TRUE(sameCodes(codesFromCube(table, "lut.cube"), lut)) << "seed " << seed;
    }
}

// The layout other programs expect: size line, red fastest, code / 1023.
TEST(CubeFile, WritesSizeThenOneLinePerGridPointWithRedFastest) {
    LutCodes lut{};
    lut[1] = {1023, 0, 0};    // red index 1
    lut[17] = {0, 1023, 0};   // green index 1
    lut[289] = {0, 0, 1023};  // blue index 1
    lut[2] = {511, 0, 0};
    const std::string text = cubeText(lut, "order");
    std::istringstream in(text);
    std::vector<std::string> data;
    bool sawSize = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "LUT_3D_SIZE 17") sawSize = true;
        if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-'))
            data.push_back(line);
    }
    EXPECT_TRUE(sawSize);
    ASSERT_EQ(data.size(), kEntries);
    EXPECT_EQ(data[0], "0.000000000 0.000000000 0.000000000");
    EXPECT_EQ(data[1], "1.000000000 0.000000000 0.000000000");
    EXPECT_EQ(data[2], "0.499511241 0.000000000 0.000000000");  // 511 / 1023
    EXPECT_EQ(data[17], "0.000000000 1.000000000 0.000000000");
    EXPECT_EQ(data[289], "0.000000000 0.000000000 1.000000000");
}

TEST(CubeFile, ReadsCommentsBlankLinesAndOtherSizes) {
    const std::string text =
        "# comment\n\nTITLE \"two\"\r\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
        "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n# inside\n1 1 1\n";
    const CubeTable table = parseCube(text, "two.cube");
    EXPECT_EQ(table.size, 2);
    EXPECT_EQ(table.title, "two");
    ASSERT_EQ(table.values.size(), 8u);
    EXPECT_EQ(table.values[1][0], 1.0);
    EXPECT_EQ(table.lines[7], 15);
    // A table of another size is a valid cube file but not an engine LUT.
    EXPECT_THROW(codesFromCube(table, "two.cube"), ToolError);
}

// Every fault is reported with the file name and the line it is on.
TEST(CubeFile, ReportsTheFileAndLineOfEachFault) {
    const std::string head = "LUT_3D_SIZE 2\n";
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const struct {
        const char* what;
        std::string text;
        const char* located;
    } cases[] = {
        {"no size", body, "bad.cube:1:"},
        {"size not a number", "LUT_3D_SIZE x\n" + body, "bad.cube:1:"},
        {"size too small", "LUT_3D_SIZE 1\n" + body, "bad.cube:1:"},
        {"1D table without its entries", "LUT_1D_SIZE 4\n", "bad.cube:1:"},
        {"empty domain", head + "DOMAIN_MAX 1 0 1\n" + body, "bad.cube:2:"},
        {"domain after the data", head + body.substr(0, 6) + "DOMAIN_MIN 0 0 0\n", "bad.cube:3:"},
        {"unknown keyword", head + "LUT_4D_SIZE 3\n", "bad.cube:2:"},
        {"not a number", head + "0 0 zero\n", "bad.cube:2:"},
        {"two numbers", head + "0 0\n", "bad.cube:2:"},
        {"too few lines", head + "0 0 0\n1 0 0\n", "bad.cube:3:"},
        {"too many lines", head + body + "1 1 1\n", "bad.cube:10:"},
        {"second size", head + head, "bad.cube:2:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            parseCube(c.text, "bad.cube");
            ADD_FAILURE() << "no error";
        } catch (const ToolError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.located, 0), 0u) << e.what();
        }
    }
}

// What is wrong and where, to the column, and what was expected there.
TEST(CubeFile, NamesTheColumnAndWhatWasExpected) {
    const std::string head = "LUT_3D_SIZE 2\n";
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {head + "0 0 zero\n", "bad.cube:2:5: table line: 'zero' is not a number; expected three numbers"},
        {head + "0.5  0.25\n", "bad.cube:2:10: table line: expected three numbers, found 2"},
        {head + "0 0 0 0 # four\n", "bad.cube:2:7: table line: expected three numbers, found more ('0')"},
        {"LUT_3D_SIZE 2x\n", "bad.cube:1:13: LUT_3D_SIZE: expected a whole number from 2 to 256, found '2x'"},
        {"LUT_3D_SIZE\n", "bad.cube:1:12: LUT_3D_SIZE: expected a whole number from 2 to 256"},
        {"LUT_1D_SIZE 1\n", "bad.cube:1:13: LUT_1D_SIZE: expected a whole number from 2 to 65536, found '1'"},
        {"  DOMAIN_MIN 0 0 x\n", "bad.cube:1:18: DOMAIN_MIN: 'x' is not a number; expected three numbers"},
        {"LUT_3D_INPUT_RANGE 0\n", "bad.cube:1:21: LUT_3D_INPUT_RANGE: expected two numbers, found 1"},
        {"LUT_IN_VIDEO_RANGE 1\n", "bad.cube:1:20: LUT_IN_VIDEO_RANGE: expected nothing after the keyword"},
        {head + "LUT_9D_SIZE 3\n",
         "bad.cube:2:1: unknown keyword 'LUT_9D_SIZE'; expected TITLE, LUT_3D_SIZE, LUT_1D_SIZE, DOMAIN_MIN, "
         "DOMAIN_MAX, LUT_3D_INPUT_RANGE, LUT_1D_INPUT_RANGE, LUT_IN_VIDEO_RANGE or LUT_OUT_VIDEO_RANGE"},
        {"\xEF\xBB\xBF" "0 0 0\n", "bad.cube:1:1: table data before LUT_3D_SIZE or LUT_1D_SIZE"},
        {head + "0 0 0\nTITLE \"late\"\n", "bad.cube:3:1: TITLE after the table data"},
        // A keyword from the file is shown as a value is: its first 40 bytes.
        {head + "0 0 0\nLUT_" + std::string(2000, 'A') + "\n",
         "bad.cube:3:1: LUT_" + std::string(36, 'A') + "... (2004 bytes) after the table data"},
        {"LUT_1D_SIZE 2\nLUT_3D_SIZE 2\nDOMAIN_MAX 2 2 2\n0 0 0\n1 1 1\n" + body,
         "bad.cube:3: DOMAIN_MIN/MAX in a file with a 1D and a 3D table; expected LUT_1D_INPUT_RANGE and "
         "LUT_3D_INPUT_RANGE"},
        {"LUT_1D_INPUT_RANGE 0 1\n" + head + body, "bad.cube:1: LUT_1D_INPUT_RANGE without LUT_1D_SIZE"},
        {"LUT_1D_SIZE 2\n0 0 0\n1 1 1\n" + head + body, "bad.cube:4:1: LUT_3D_SIZE after the table data"},
        {"LUT_1D_SIZE 2\n" + head + body, "bad.cube:10: table ends after 8 of 10 lines"},
        // Numbers whose sums or differences on the way through the tables
        // would leave the range of a double.
        {"LUT_1D_SIZE 2\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE -1e308 1e308\n",
         "bad.cube:3:20: LUT_3D_INPUT_RANGE: '-1e308' is beyond -1e+09..1e+09"},
        {"LUT_1D_SIZE 2\n0 0 0\n1e308 1e308 1e308\n", "bad.cube:3:1: table line: '1e308' is beyond -1e+09..1e+09"},
        {head + "0 0 -1.5e9\n", "bad.cube:2:5: table line: '-1.5e9' is beyond -1e+09..1e+09"},
        {"DOMAIN_MAX 1 1e10 1\n", "bad.cube:1:14: DOMAIN_MAX: '1e10' is beyond -1e+09..1e+09"},
    };
    for (const auto& c : cases) {
        try {
            parseCube(c.text, "bad.cube");
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const ToolError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A 3D table alone with LUT_OUT_VIDEO_RANGE: the table curve --cube plots
// squeezes the identity into 64..940 of 1023 (16 x 4 and 235 x 4), and the
// plotted neutral points follow: black at the sRGB-decoded 64/1023, white at
// 940/1023, both times the headroom, and each grey k/16 at the same squeeze.
TEST(CubeFile, VideoRangeOutputOfATableAloneIsWhatCurvePlots) {
    const std::string identity = "LUT_3D_SIZE 2\nLUT_OUT_VIDEO_RANGE\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const Lut3d lut = lutFromCube(parseCube(identity, "v.cube"));
    const auto decode = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double headroom = 2.5;
    const std::vector<CurvePoint> points = neutralCurve(lut, headroom);
    ASSERT_EQ(points.size(), 17u);
    for (int k = 0; k <= 16; ++k) {
        SCOPED_TRACE(k);
        const double code = 64 + (940 - 64) * k / 16.0;  // the squeeze at 10 bits
        const double expected = decode(code / 1023) * headroom;
        EXPECT_NEAR(points[static_cast<size_t>(k)].input, decode(k / 16.0), 1e-12);
        EXPECT_NEAR(points[static_cast<size_t>(k)].r, expected, 1e-9);
        EXPECT_NEAR(points[static_cast<size_t>(k)].g, expected, 1e-9);
        EXPECT_NEAR(points[static_cast<size_t>(k)].b, expected, 1e-9);
    }
    // The ends as codes: white 940, black 64.
    EXPECT_NEAR(lut.values[lut.index(0, 0, 0)][0] * 1023, 64.0, 1e-9);
    EXPECT_NEAR(lut.values[lut.index(lut.size - 1, lut.size - 1, lut.size - 1)][2] * 1023, 940.0, 1e-9);
}

// The same table written in the dialects of other writers reads the same.
TEST(CubeFile, ReadsOtherWritersDialects) {
    const std::string canonical =
        "TITLE \"t\"\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 2 1\n"
        "-0.1 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1.25\n";
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"comments after the values and keywords", replaced(replaced(canonical, "1 1 0\n", "1 1 0 # yellow\n"),
                                                             "DOMAIN_MAX 1 2 1\n", "DOMAIN_MAX 1 2 1\t# wide green\n")},
        {"a '#' inside the title", replaced(canonical, "TITLE \"t\"", "TITLE \"t\" # \"not # the title\"")},
        {"UTF-8 BOM", "\xEF\xBB\xBF" + canonical},
        {"lower-case keywords", replaced(replaced(replaced(canonical, "LUT_3D_SIZE", "lut_3d_size"), "DOMAIN_MIN", "Domain_Min"),
                                         "TITLE", "title")},
        {"CR LF", replaced(canonical, "\n", "\r\n")},
        {"CR alone", replaced(canonical, "\n", "\r")},
        {"CR alone without a last line end", replaced(canonical, "\n", "\r").substr(0, canonical.size() - 1)},
        {"blank lines with spaces and tabs", replaced(canonical, "\n0 0 1", "\n \t\n\n0 0 1")},
    };
    const CubeTable expected = parseCube(canonical, "canonical.cube");
    ASSERT_EQ(expected.values[0][0], -0.1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CubeTable table = parseCube(c.text, "dialect.cube");
        EXPECT_EQ(table.title, "t");
        EXPECT_EQ(table.size, 2);
        EXPECT_EQ(table.domainMax, expected.domainMax);
        EXPECT_EQ(table.values, expected.values);
    }
    // The lines are counted whatever ends them: the last value is on line 12.
    EXPECT_EQ(parseCube(replaced(canonical, "\n", "\r"), "cr.cube").lines.back(), 12u);
    EXPECT_EQ(parseCube(replaced(canonical, "\n", "\r\n"), "crlf.cube").lines.back(), 12u);
}

TEST(CubeFile, RefusesValuesThatAreNotTenBitCodes) {
    LutCodes lut{};
    std::string text = cubeText(lut, "x");
    const size_t at = text.find("0.000000000 0.000000000 0.000000000\n", text.find("DOMAIN_MAX"));
    text.replace(at, 11, "0.000500000");  // 0.51 of a code
    const CubeTable table = parseCube(text, "x.cube");
    try {
        codesFromCube(table, "x.cube");
        ADD_FAILURE() << "no error";
    } catch (const ToolError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("x.cube:6:", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace lumivex::tool::test
