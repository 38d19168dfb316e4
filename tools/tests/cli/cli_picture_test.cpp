// Pictures from anywhere on the command line: JPEG photographs and PNG
// pictures of every colour type, palette with transparency included, and
// the photographs of the sample set when they are installed.
#include <gtest/gtest.h>

#include <png.h>

#include "cube/cube_file.h"
#include "cube/tetrahedral.h"
#include "media/png_io.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// A JPEG goes through preview and apply like any picture: the preview is the
// decoded picture through the LUT of its .cube file.
TEST(PictureInput, JpegPicturesPreviewAndApply) {
    TempDir dir;
    writeJpeg(dir / "photo.jpg", makeTestPicture(48, 32), 90);
    const ProgramRun run = runTool({"preview", "photo.jpg"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"photo.cube", "photo.jpg", "photo.preview.png", "photo.side-by-side.png"}));
    const Image decoded = readPicture(dir / "photo.jpg");
    const LutCodes lut = codesFromCube(readCubeFile(dir / "photo.cube"), "photo.cube");
    EXPECT_EQ(readPng(dir / "photo.preview.png").samples, applyLut(decoded, lut).samples);

    const ProgramRun apply = runTool({"apply", "photo.cube", "photo.jpg", "-o", "applied.png"}, dir.path());
    ASSERT_EQ(apply.exitCode, 0) << apply.err;
    EXPECT_EQ(readPng(dir / "applied.png").samples, readPng(dir / "photo.preview.png").samples);
}

// A palette picture with transparency, as in the sample set: the preview
// works and holds the palette colours through the LUT.
TEST(PictureInput, PalettePictureWithTransparency) {
    TempDir dir;
    RawPng png{3, 5, PNG_COLOR_TYPE_PALETTE, 8, false, {}, {{{255, 0, 0}}, {{0, 255, 0}}, {{0, 0, 255}}, {{90, 90, 90}}}};
    png.transparency = {0, 128, 255, 64};
    for (int k = 0; k < 15; ++k) png.samples.push_back(static_cast<uint16_t>(k % 4));
    writeRawPng(dir / "indexed.png", png);
    const ProgramRun run = runTool({"preview", "indexed.png"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Image rgb = Image::blank(3, 5, 255);
    for (size_t p = 0; p < 15; ++p)
        for (size_t c = 0; c < 3; ++c) rgb.samples[3 * p + c] = png.palette[png.samples[p]][c];
    const LutCodes lut = codesFromCube(readCubeFile(dir / "indexed.cube"), "indexed.cube");
    EXPECT_EQ(readPng(dir / "indexed.preview.png").samples, applyLut(rgb, lut).samples);
}

// The sample photographs (installed by scripts/install-deps.sh): the palette
// picture with transparency and the JPEG photographs preview; the truncated
// JPEG is refused.
TEST(PictureInput, TheSamplePhotographs) {
    const fs::path samples = LUMIVEX_SAMPLE_IMAGES_DIR;
    if (!fs::exists(samples / "foo3x5x4indexed.png")) GTEST_SKIP() << "no sample photographs in " << samples;
    TempDir dir;
    // rocket.jpg carries an Adobe RGB profile and is converted, saying so
    // once; hubble_deep_field.jpg's sRGB profile needs no conversion.
    const struct {
        const char* name;
        const char* err;
    } photographs[] = {{"foo3x5x4indexed.png", ""},
                       {"rocket.jpg", ": converted to sRGB from its ICC profile 'Adobe RGB (1998)'\n"},
                       {"retina.jpg", ""},
                       {"hubble_deep_field.jpg", ""}};
    for (const auto& photograph : photographs) {
        SCOPED_TRACE(photograph.name);
        const std::string path = (samples / photograph.name).string();
        const ProgramRun run = runTool({"preview", path, "--out", "p"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, *photograph.err ? "lumivex: warning: " + path + photograph.err : "");
    }
    const ProgramRun truncated = runTool({"preview", (samples / "truncated.jpg").string(), "--out", "t"}, dir.path());
    EXPECT_EQ(truncated.exitCode, 1);
    EXPECT_NE(truncated.err.find("corrupt JPEG picture"), std::string::npos) << truncated.err;
}

}  // namespace
}  // namespace lumivex::tool::test
