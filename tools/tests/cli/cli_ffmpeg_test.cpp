// The exported .cube file in another program: ffmpeg's lut3d filter with
// tetrahedral interpolation must make the same picture as the tool's preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <unistd.h>

#include "media/png_io.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// Largest difference per sample of two pictures of one depth, in 8-bit codes.
double largestDifference(const Image& a, const Image& b) {
    EXPECT_EQ(a.maxValue, b.maxValue);
    EXPECT_EQ(a.samples.size(), b.samples.size());
    int largest = 0;
    for (size_t k = 0; k < a.samples.size() && k < b.samples.size(); ++k)
        largest = std::max(largest, std::abs(int{a.samples[k]} - int{b.samples[k]}));
    return largest * 255.0 / a.maxValue;
}

class FfmpegComparison : public ::testing::Test {
protected:
    void SetUp() override {
        ffmpeg = ffmpegForTest();
        if (ffmpeg.empty()) return;
        ASSERT_EQ(::access(ffmpeg.c_str(), X_OK), 0) << "ffmpeg found at configure time is gone: " << ffmpeg;
    }
    std::string ffmpeg;
};

TEST_F(FfmpegComparison, Lut3dWithTheExportedCubeMatchesThePreview) {
    TempDir dir;
    const Image picture = makeTestPicture(64, 48);
    writePngFile(picture, dir / "in.png");
    // The same picture in 16 bits (v x 257), which ffmpeg filters as rgb48
    // without a format conversion of its own.
    Image wide = Image::blank(picture.width, picture.height, 65535);
    for (size_t k = 0; k < picture.samples.size(); ++k) wide.samples[k] = static_cast<uint16_t>(picture.samples[k] * 257);
    writePngFile(wide, dir / "in16.png");
    const struct {
        const char* what;
        std::vector<std::string> options;
    } settings[] = {
        {"video", {}},
        {"camera, brighter display", {"--mode", "camera", "--status", "2", "--ratio", "0.3"}},
        {"BT.709 to P3", {"--in-gamut", "1", "--out-gamut", "12", "--ratio", "0.25"}},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.what);
        std::vector<std::string> args = {"preview", "in.png", "--out", "t"};
        args.insert(args.end(), s.options.begin(), s.options.end());
        const ProgramRun preview = runTool(args, dir.path());
        ASSERT_EQ(preview.exitCode, 0) << preview.err;
        const Image ours = readPng(dir / "t.preview.png", false);  // the codes as stored, tagged P3 or not

        // 8-bit: ffmpeg filters the rgb24 picture as it is.
        const ProgramRun eight =
            runProgram(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-i", "in.png", "-vf",
                                "lut3d=file=t.cube:interp=tetrahedral", "ff8.png"},
                       dir.path());
        ASSERT_EQ(eight.exitCode, 0) << eight.err;
        // 16-bit: the same picture in 16 bits, so that rounding to 8 bits
        // does not hide a difference.
        const ProgramRun sixteen =
            runProgram(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-i", "in16.png", "-vf",
                                "lut3d=file=t.cube:interp=tetrahedral", "-pix_fmt", "rgb48be", "ff16.png"},
                       dir.path());
        ASSERT_EQ(sixteen.exitCode, 0) << sixteen.err;

        const Image ff8 = readPng(dir / "ff8.png");
        const Image ff16 = readPng(dir / "ff16.png");
        ASSERT_EQ(ff8.width, ours.width);
        ASSERT_EQ(ff16.maxValue, 65535u);
        const double d8 = largestDifference(toEightBit(ours), ff8);
        const double d16 = largestDifference(ours, ff16);
        std::cout << "[ ffmpeg   ] " << s.what << ": largest difference " << d8 << " (8-bit output), " << d16
                  << " (16-bit output), in 8-bit codes\n";
        RecordProperty(std::string("largest_difference_8bit_") + std::to_string(&s - settings), std::to_string(d8));
        EXPECT_LE(d8, 1.0);
        EXPECT_LE(d16, 1.0);
    }
}

}  // namespace
}  // namespace lumivex::tool::test
