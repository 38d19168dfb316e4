// .cube files from other tools: OpenColorIO's re-bake of our own LUT (six
// decimals, at 17 and 33 points), other sizes and domains, values out of
// range, trilinear on request, and `lumivex diff`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "cube/cube_file.h"
#include "media/png_io.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// The "largest" column of `lumivex diff`, per channel.
std::vector<double> largestOfDiff(const std::string& out) {
    std::vector<double> largest;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex("([RGB]) +([0-9.]+) +([0-9.]+)"))) largest.push_back(std::stod(m[2]));
    }
    return largest;
}

class LutFiles : public ::testing::Test {
protected:
    void SetUp() override {
        writePngFile(makeTestPicture(64, 48), dir / "in.png");
        const ProgramRun run = runTool({"preview", "in.png", "--out", "ours", "--ratio", "0.3", "--mode", "camera",
                                        "--status", "2"},
                                       dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        preview = readPng(dir / "ours.preview.png");
    }
    Image applied(const std::string& cube, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"apply", cube, "in.png", "-o", "applied.png"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun run = runTool(args, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return readPng(dir / "applied.png");
    }
    TempDir dir;
    Image preview;
};

// Our own export at 33 and 65 points: the 17-point table sampled by the same
// tetrahedral interpolation. Splitting every cell into 2^3 or 4^3 sub-cells
// along the same diagonal refines the tetrahedra, so applying the larger
// table gives the preview again (up to the nine decimals of the file).
TEST_F(LutFiles, LargerExportsApplyLikeThePreview) {
    for (const char* size : {"33", "65"}) {
        SCOPED_TRACE(size);
        const ProgramRun run = runTool({"preview", "in.png", "--out", std::string("big") + size, "--ratio", "0.3",
                                        "--mode", "camera", "--status", "2", "--cube-size", size},
                                       dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const CubeTable table = readCubeFile(dir / (std::string("big") + size + ".cube"));
        EXPECT_EQ(table.size, std::stoi(size));
        EXPECT_LE(largestDifference(applied(std::string("big") + size + ".cube"), preview), 1);

        const ProgramRun diff =
            runTool({"diff", "ours.cube", std::string("big") + size + ".cube", "--max", "1e-5"}, dir.path());
        ASSERT_EQ(diff.exitCode, 0) << diff.err;
        for (double d : largestOfDiff(diff.out)) EXPECT_LT(d, 1e-5);
        EXPECT_EQ(largestOfDiff(diff.out).size(), 3u) << diff.out;
    }
}

TEST_F(LutFiles, DiffReportsTheLargestAndMeanDifferencePerChannelInCodes) {
    // Move one green value by 3 codes and one blue value by 1023.
    std::string text = readText(dir / "ours.cube");
    const CubeTable table = parseCube(text, "ours.cube");
    std::istringstream in(text);
    std::string out, line;
    for (long n = 1; std::getline(in, line); ++n) {
        if (n == table.lines[100]) {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "%.9f %.9f %.9f", table.values[100][0],
                          std::clamp(table.values[100][1] + 3 / 1023.0, 0.0, 1.0), table.values[100][2]);
            line = buffer;
        }
        if (n == table.lines[200]) line = "0 0 " + std::string(table.values[200][2] < 0.5 ? "1" : "0");
        out += line + "\n";
    }
    writeText(dir / "moved.cube", out);
    const double movedGreen = std::fabs(std::clamp(table.values[100][1] + 3 / 1023.0, 0.0, 1.0) - table.values[100][1]) * 1023;
    // Any difference fails by default (exit status 1), as diff(1) does.
    const ProgramRun run = runTool({"diff", "ours.cube", "moved.cube"}, dir.path());
    ASSERT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("entry by entry, 4913 grid points"), std::string::npos) << run.out;
    const std::vector<double> largest = largestOfDiff(run.out);
    ASSERT_EQ(largest.size(), 3u) << run.out;
    EXPECT_NEAR(largest[0], table.values[200][0] * 1023, 1e-5);
    EXPECT_NEAR(largest[1], std::max(movedGreen, table.values[200][1] * 1023), 1e-5);
    EXPECT_NEAR(largest[2], 1023 * std::fabs((table.values[200][2] < 0.5 ? 1.0 : 0.0) - table.values[200][2]), 1e-5);

    EXPECT_NE(run.out.find("\ndifferent: largest difference "), std::string::npos) << run.out;

    // --max CODES: the run passes when no channel differs by more.
    const double most = *std::max_element(largest.begin(), largest.end());
    const struct {
        double max;
        int exitCode;
    } gates[] = {{most + 0.01, 0}, {1023, 0}, {most - 0.01, 1}, {0, 1}};
    for (const auto& gate : gates) {
        const ProgramRun gated = runTool({"diff", "ours.cube", "moved.cube", "--max", std::to_string(gate.max)}, dir.path());
        EXPECT_EQ(gated.exitCode, gate.exitCode) << gate.max << "\n" << gated.out << gated.err;
        EXPECT_NE(gated.out.find(gate.exitCode == 0 ? "\nsame: " : "\ndifferent: "), std::string::npos) << gated.out;
    }
    // A file and itself are the same at the default --max 0.
    EXPECT_EQ(runTool({"diff", "ours.cube", "ours.cube"}, dir.path()).exitCode, 0);
}

// Values with six decimals, a 2-point table over another domain, values
// outside 0..1 (kept: the entries are interpolated as written and only the
// result is clamped), and trilinear on request.
TEST_F(LutFiles, ReadsOtherWritersFiles) {
    // Identity over 0..3: a picture value v (0..1) comes out as v / 3.
    writeText(dir / "third.cube",
              "TITLE \"third\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 3 3 3\nLUT_3D_SIZE 2\n"
              "0.000000 0.000000 0.000000\n1.000000 0 0\n0 1.000000 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const Image picture = readPng(dir / "in.png");
    const Image third = applied("third.cube");
    for (size_t k = 0; k < picture.samples.size(); ++k)
        ASSERT_EQ(third.samples[k], std::lround(picture.samples[k] / 255.0 / 3 * 65535)) << k;

    // Out of range: the entries are kept. Trilinear weights of the eight
    // corners (r or 1 - r, times g or 1 - g, times b or 1 - b), summed, and
    // only the sum clamped to 0..1. (It used to clamp the entries first,
    // which made this table the identity.)
    writeText(dir / "wide.cube",
              "LUT_3D_SIZE 2\n-0.5 -0.25 0\n1.5 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1.25\n");
    const ProgramRun wide = runTool({"apply", "wide.cube", "in.png", "-o", "w.png", "--interp", "trilinear"}, dir.path());
    ASSERT_EQ(wide.exitCode, 0) << wide.err;
    EXPECT_EQ(wide.err, "");
    const double corners[8][3] = {{-0.5, -0.25, 0}, {1.5, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                  {0, 0, 1},        {1, 0, 1},   {0, 1, 1}, {1, 1, 1.25}};
    const Image wideOut = readPng(dir / "w.png");
    int changed = 0;
    for (size_t p = 0; p < picture.pixelCount(); ++p) {
        const double v[3] = {picture.samples[3 * p] / 255.0, picture.samples[3 * p + 1] / 255.0,
                             picture.samples[3 * p + 2] / 255.0};
        for (size_t k = 0; k < 3; ++k) {
            double sum = 0;
            for (int c = 0; c < 8; ++c)
                sum += (c & 1 ? v[0] : 1 - v[0]) * (c & 2 ? v[1] : 1 - v[1]) * (c & 4 ? v[2] : 1 - v[2]) * corners[c][k];
            const long expected = std::lround(std::clamp(sum, 0.0, 1.0) * 65535);
            ASSERT_LE(std::labs(wideOut.samples[3 * p + k] - expected), 0) << p << " channel " << k;
            if (expected != picture.samples[3 * p + k] * 257) ++changed;
        }
    }
    EXPECT_GT(changed, 100);  // not the identity

    // A table of r x g x b (per channel): trilinear reproduces it exactly,
    // tetrahedral does not.
    writeText(dir / "product.cube", "LUT_3D_SIZE 2\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n1 1 1\n");
    const Image tri = applied("product.cube", {"--interp", "trilinear"});
    const Image tet = applied("product.cube");
    int triOff = 0, tetOff = 0;
    for (size_t p = 0; p < picture.pixelCount(); ++p) {
        const double r = picture.samples[3 * p] / 255.0, g = picture.samples[3 * p + 1] / 255.0,
                     b = picture.samples[3 * p + 2] / 255.0;
        const double product = r * g * b;
        const long expected = std::lround(product * 65535);
        triOff = std::max(triOff, static_cast<int>(std::labs(tri.samples[3 * p] - expected)));
        tetOff = std::max(tetOff, static_cast<int>(std::labs(tet.samples[3 * p] - expected)));
    }
    EXPECT_EQ(triOff, 0);
    EXPECT_GT(tetOff, 1000);
}

// diff's exit status, as cmp's and diff's: 0 the same (within --max), 1
// different, 2 trouble, whatever the trouble.
TEST_F(LutFiles, DiffExitsZeroWhenTheSameOneWhenDifferentTwoOnErrors) {
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n";
    writeText(dir / "id.cube", "LUT_3D_SIZE 2\n" + body + "1 1 1\n");
    writeText(dir / "dim.cube", "LUT_3D_SIZE 2\n" + body + "1 1 0.5\n");  // 0.5 x 1023 codes apart
    writeText(dir / "bad.cube", "LUT_3D_SIZE 2\n0 0 x\n");
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"diff", "id.cube", "id.cube"}, 0},
        {{"diff", "id.cube", "dim.cube", "--max", "511.5"}, 0},
        {{"diff", "id.cube", "dim.cube", "--max", "511.4"}, 1},
        {{"diff", "id.cube", "dim.cube"}, 1},
        {{"diff", "id.cube", "absent.cube"}, 2},
        {{"diff", "bad.cube", "id.cube"}, 2},
        {{"diff", "id.cube", "in.png"}, 2},
        {{"diff", "id.cube"}, 2},
        {{"diff", "id.cube", "id.cube", "--max", "-1"}, 2},
        {{"diff", "id.cube", "id.cube", "--maks", "1"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        EXPECT_EQ(run.err.empty(), c.status != 2) << run.err;
    }
    // A report that cannot be written is trouble too.
    const ProgramRun closed = runToolWithStdoutClosed({"diff", "id.cube", "dim.cube"}, dir.path());
    EXPECT_EQ(closed.exitCode, 2) << closed.err;
}

// A 1D shaper whose entries lie far outside the 3D table's input range:
// at the largest magnitude a file may hold the chain still gives numbers,
// and the table is read at its ends (every pixel white); past it (a shaper
// of 1e308 over a range of -1e308..1e308, whose width is no double) the file
// is refused where it is read, by apply, diff and curve --cube alike.
TEST_F(LutFiles, ShapersFarOutsideTheTableAreClampedOrRefused) {
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    writeText(dir / "far.cube", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE -1e9 1e9\n1e9 1e9 1e9\n1e9 1e9 1e9\n" + body);
    const Image white = applied("far.cube");
    EXPECT_TRUE(std::all_of(white.samples.begin(), white.samples.end(), [](uint16_t v) { return v == 65535; }));

    writeText(dir / "overflow.cube", "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE -1e308 1e308\n"
                                     "1e308 1e308 1e308\n1e308 1e308 1e308\n" + body);
    const std::string message = "lumivex: error: overflow.cube:3:20: LUT_3D_INPUT_RANGE: '-1e308' is beyond -1e+09..1e+09\n";
    const std::vector<std::string> before = listDirectory(dir.path());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"apply", "overflow.cube", "in.png", "-o", "o.png"},
          {"diff", "overflow.cube", "far.cube"},
          {"curve", "--cube", "overflow.cube", "--headroom", "2", "-o", "c.svg"}}) {
        SCOPED_TRACE(args[0]);
        const ProgramRun run = runTool(args, dir.path());
        EXPECT_EQ(run.exitCode, args[0] == "diff" ? 2 : 1);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(listDirectory(dir.path()), before);
    }
}

// OpenColorIO's ociobakelut re-bakes our .cube (six decimals; at 17 points
// and at 33). Our tool reads both; the pictures agree with the preview, and
// `lumivex diff` finds no difference beyond the rounding to six decimals.
TEST_F(LutFiles, OpenColorIoReBakesRoundTrip) {
    const std::string bake = configuredOcioBakeLut();
    if (bake.empty()) {
        if (ffmpegRequired()) FAIL() << "ociobakelut is required here (CI) but was not found at configure time";
        GTEST_SKIP() << "ociobakelut not found at configure time";
    }
    ASSERT_EQ(::access(bake.c_str(), X_OK), 0) << "ociobakelut found at configure time is gone: " << bake;
    for (const char* size : {"17", "33"}) {
        SCOPED_TRACE(size);
        const std::string name = std::string("ocio") + size + ".cube";
        const ProgramRun baked =
            runProgram(bake, {"--lut", "ours.cube", "--format", "resolve_cube", "--cubesize", size, name}, dir.path());
        ASSERT_EQ(baked.exitCode, 0) << baked.err;
        const CubeTable table = readCubeFile(dir / name);
        ASSERT_EQ(table.size, std::stoi(size));
        EXPECT_THROW(codesFromCube(table, name), std::exception);  // not exact codes: six decimals

        EXPECT_LE(largestDifference(applied(name), preview), 1);
        const ProgramRun diff = runTool({"diff", "ours.cube", name, "--max", "0.0006"}, dir.path());
        ASSERT_EQ(diff.exitCode, 0) << diff.err;
        const std::vector<double> largest = largestOfDiff(diff.out);
        ASSERT_EQ(largest.size(), 3u) << diff.out;
        // Half a unit of the sixth decimal, 0.0005 codes, and the rounding of
        // single-precision values on the way.
        for (double d : largest) EXPECT_LE(d, 0.0006);
    }
}

}  // namespace
}  // namespace lumivex::tool::test
