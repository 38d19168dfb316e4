// `lumivex apply` against other programs on .cube files OpenColorIO bakes:
// CDL grades whose entries leave 0..1, checked against ffmpeg's lut3d
// (tetrahedral) and lut1d filters; a 1D shaper + 3D file against
// OpenColorIO's own evaluation; every dialect the reader takes against the
// plain file; the video-range keywords against their arithmetic.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <sstream>

#include "cube/cube_file.h"
#include "media/png_io.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// A 16-bit picture of random colours with the cube's corners and edges in
// it: ffmpeg filters 16-bit PNGs as rgb48 as they are.
Image sixteenBitPicture() {
    Image picture = Image::blank(64, 64, 65535);
    std::mt19937 random(19);
    std::uniform_int_distribution<int> sample(0, 65535);
    for (uint16_t& s : picture.samples) s = static_cast<uint16_t>(sample(random));
    const uint16_t levels[] = {0, 1, 4096, 32767, 32768, 60160, 65534, 65535};
    size_t p = 0;
    for (uint16_t r : levels)
        for (uint16_t g : levels)
            for (uint16_t b : levels) {
                picture.samples[3 * p] = r, picture.samples[3 * p + 1] = g, picture.samples[3 * p + 2] = b;
                ++p;
            }
    return picture;
}

size_t entriesOutside(const CubeTable& table) {
    size_t n = 0;
    for (const auto& v : table.values)
        for (double x : v) n += x < 0 || x > 1;
    for (const auto& v : table.values1d)
        for (double x : v) n += x < 0 || x > 1;
    return n;
}

class CubeReference : public ::testing::Test {
protected:
    void SetUp() override {
        ffmpeg = configuredFfmpeg();
        bake = configuredOcioBakeLut();
        if (ffmpeg.empty() || bake.empty()) {
            if (ffmpegRequired()) FAIL() << "ffmpeg and ociobakelut are required here (CI) but were not found";
            GTEST_SKIP() << "ffmpeg or ociobakelut not found at configure time";
        }
        ASSERT_EQ(::access(ffmpeg.c_str(), X_OK), 0) << ffmpeg;
        ASSERT_EQ(::access(bake.c_str(), X_OK), 0) << bake;
        writePngFile(sixteenBitPicture(), dir / "in16.png");
    }
    // ociobakelut's CDL bake: slope, offset and saturation push entries out of 0..1.
    void bakeCdl(const std::string& cube, const std::vector<std::string>& options) {
        std::vector<std::string> args = {"--slope", "1.4", "1.1", "0.8", "--offset", "-0.1", "0.05", "0.2"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"--format", "resolve_cube", cube});
        const ProgramRun run = runProgram(bake, args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    Image ours(const std::string& cube) {
        const ProgramRun run = runTool({"apply", cube, "in16.png", "-o", "ours.png"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return readPng(dir / "ours.png");
    }
    Image theirs(const std::string& filter) {
        const ProgramRun run = runProgram(
            ffmpeg, {"-v", "error", "-y", "-i", "in16.png", "-vf", filter, "-pix_fmt", "rgb48be", "ffmpeg.png"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return readPng(dir / "ffmpeg.png");
    }
    TempDir dir;
    std::string ffmpeg, bake;
};

TEST_F(CubeReference, CdlBakesApplyAsFfmpegLut3dDoes) {
    for (const char* size : {"2", "17", "33", "65"}) {
        SCOPED_TRACE(size);
        const std::string cube = std::string("cdl") + size + ".cube";
        bakeCdl(cube, {"--sat", "1.6", "--cubesize", size});
        const CubeTable table = readCubeFile(dir / cube);
        ASSERT_EQ(table.size, std::stoi(size));
        ASSERT_GT(entriesOutside(table), 0u);  // the case that matters
        const int largest = largestDifference(ours(cube), theirs("lut3d=file=" + cube + ":interp=tetrahedral"));
        std::cout << "apply vs ffmpeg lut3d, CDL bake at " << size << " points: largest difference " << largest
                  << " 16-bit codes\n";
        RecordProperty(std::string("ffmpeg_lut3d_difference_") + size, largest);
        EXPECT_LE(largest, 1);
    }
}

// Without saturation the grade is per channel and ociobakelut writes a 1D file.
TEST_F(CubeReference, OneDimensionalBakeAppliesAsFfmpegLut1dDoes) {
    bakeCdl("one.cube", {"--power", "1.3", "0.9", "1", "--cubesize", "17"});
    const CubeTable table = readCubeFile(dir / "one.cube");
    ASSERT_EQ(table.size, 0);
    ASSERT_EQ(table.size1d, 17);
    ASSERT_GT(entriesOutside(table), 0u);
    const int largest = largestDifference(ours("one.cube"), theirs("lut1d=file=one.cube"));
    std::cout << "apply vs ffmpeg lut1d, 1D CDL bake of 17 entries: largest difference " << largest << " 16-bit codes\n";
    EXPECT_LE(largest, 1);
}

// A shaper (square root) then a 33-point CDL cube, baked from an OCIO
// config; OpenColorIO's ociochecklut evaluates the same file (linear 1D,
// tetrahedral 3D) at chosen colours.
TEST_F(CubeReference, ShaperAndCubeApplyAsOpenColorIoEvaluatesThem) {
    writeText(dir / "config.ocio",
              "ocio_profile_version: 2\nroles:\n  default: lin\n  reference: lin\n"
              "displays:\n  d:\n    - !<View> {name: v, colorspace: graded}\nactive_displays: [d]\nactive_views: [v]\n"
              "colorspaces:\n  - !<ColorSpace>\n    name: lin\n"
              "  - !<ColorSpace>\n    name: shaper\n"
              "    from_scene_reference: !<ExponentTransform> {value: [0.5, 0.5, 0.5, 1], style: mirror}\n"
              "  - !<ColorSpace>\n    name: graded\n"
              "    from_scene_reference: !<CDLTransform> {slope: [1.4, 1.1, 0.8], offset: [-0.1, 0.05, 0.2], "
              "power: [1, 1, 1], sat: 1.6, style: noclamp}\n");
    const ProgramRun baked = runProgram(bake,
                                        {"--iconfig", "config.ocio", "--inputspace", "lin", "--shaperspace", "shaper",
                                         "--outputspace", "graded", "--format", "resolve_cube", "--shapersize", "1024",
                                         "--cubesize", "33", "shaped.cube"},
                                        dir.path());
    ASSERT_EQ(baked.exitCode, 0) << baked.err;
    const CubeTable table = readCubeFile(dir / "shaped.cube");
    ASSERT_EQ(table.size1d, 1024);
    ASSERT_EQ(table.size, 33);
    ASSERT_GT(entriesOutside(table), 0u);

    const std::string check = fs::path(bake).parent_path() / "ociochecklut";
    ASSERT_EQ(::access(check.c_str(), X_OK), 0) << check;
    Image picture = Image::blank(8, 3, 65535);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(0, 65535);
    for (uint16_t& s : picture.samples) s = static_cast<uint16_t>(sample(random));
    picture.samples[0] = picture.samples[1] = picture.samples[2] = 0;
    writePngFile(picture, dir / "points.png");
    const ProgramRun run = runTool({"apply", "shaped.cube", "points.png", "-o", "shaped.png"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Image applied = readPng(dir / "shaped.png");
    int largest = 0;
    for (size_t p = 0; p < picture.pixelCount(); ++p) {
        std::vector<std::string> args = {"shaped.cube"};
        for (int k = 0; k < 3; ++k) {
            char value[32];
            std::snprintf(value, sizeof value, "%.9f", picture.samples[3 * p + k] / 65535.0);
            args.push_back(value);
        }
        const ProgramRun evaluated = runProgram(check, args, dir.path());
        ASSERT_EQ(evaluated.exitCode, 0) << evaluated.err;
        std::istringstream in(evaluated.out);
        for (int k = 0; k < 3; ++k) {
            double v = 0;
            ASSERT_TRUE(in >> v) << evaluated.out;
            const long expected = std::lround(std::clamp(v, 0.0, 1.0) * 65535);
            largest = std::max(largest, static_cast<int>(std::labs(applied.samples[3 * p + k] - expected)));
        }
    }
    std::cout << "apply vs ociochecklut, 1024-entry shaper + 33-point cube: largest difference " << largest
              << " 16-bit codes\n";
    EXPECT_LE(largest, 1);
}

// Each dialect of the same bake applies exactly as the bake itself (which
// the test above checks against ffmpeg).
TEST_F(CubeReference, EveryDialectAppliesAsThePlainFile) {
    bakeCdl("plain.cube", {"--sat", "1.6", "--cubesize", "17"});
    const std::string plain = readText(dir / "plain.cube");
    const Image expected = ours("plain.cube");
    const auto everyLine = [&](const std::string& end, const std::string& after) {
        std::string text;
        std::istringstream in(plain);
        for (std::string line; std::getline(in, line);) text += line + after + end;
        return text;
    };
    std::string lower = plain;
    for (size_t at = lower.find("LUT_3D_SIZE"); at != std::string::npos; at = std::string::npos)
        lower.replace(at, 11, "lut_3d_size");
    const struct {
        const char* what;
        std::string text;
    } dialects[] = {
        {"comment after every line", everyLine("\n", " # note")},
        {"UTF-8 BOM", "\xEF\xBB\xBF" + plain},
        {"lower-case keywords", lower},
        {"CR LF", everyLine("\r\n", "")},
        {"CR alone", everyLine("\r", "")},
    };
    for (const auto& d : dialects) {
        SCOPED_TRACE(d.what);
        writeText(dir / "dialect.cube", d.text);
        EXPECT_EQ(largestDifference(ours("dialect.cube"), expected), 0);
    }
}

// LUT_IN_VIDEO_RANGE stretches 16..235 of an 8-bit picture to 0..1 before
// the table; LUT_OUT_VIDEO_RANGE squeezes the result into 4096..60160 of
// the 16-bit output.
TEST(CubeVideoRange, KeywordsMapTheLevelsAsTheyMean) {
    TempDir dir;
    const Image picture = makeTestPicture(64, 48);
    writePngFile(picture, dir / "in.png");
    const std::string identity = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const struct {
        const char* keyword;
        long (*expected)(int code);
    } cases[] = {
        {"LUT_IN_VIDEO_RANGE",
         [](int c) { return std::lround(std::clamp((c - 16) / 219.0, 0.0, 1.0) * 65535); }},
        {"LUT_OUT_VIDEO_RANGE", [](int c) { return std::lround(4096 + c / 255.0 * (60160 - 4096)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        writeText(dir / "range.cube", std::string(c.keyword) + "\n" + identity);
        const ProgramRun run = runTool({"apply", "range.cube", "in.png", "-o", "out.png"}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Image out = readPng(dir / "out.png");
        for (size_t k = 0; k < picture.samples.size(); ++k)
            ASSERT_LE(std::labs(out.samples[k] - c.expected(picture.samples[k])), 0) << k;
    }
}

}  // namespace
}  // namespace lumivex::tool::test
