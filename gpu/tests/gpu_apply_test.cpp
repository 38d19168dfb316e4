// The GPU application of the LUT against the tool's CPU one, the LUT
// texture read back texel by texel, and the program's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cube/cube_file.h"
#include "cube/lut_table.h"
#include "gpu_render.h"
#include "media/png_io.h"
#include "support/staged_file.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::gpu {
namespace {

using tool::Image;
using tool::LutCodes;
using namespace tool::test;

constexpr std::array<uint32_t, 5> kEdgeCodes{0, 1, 512, 1022, 1023};

// Every one of the codes in every channel position, each beside every other.
LutCodes edgeCodeLut() {
    LutCodes lut{};
    for (size_t i = 0; i < lut.size(); ++i)
        lut[i] = {kEdgeCodes[i % 5], kEdgeCodes[(i / 5) % 5], kEdgeCodes[(i / 25) % 5]};
    return lut;
}

// Texel (r, g, b) of the LUT as its 10-bit codes, drawn into a 17 x 289
// framebuffer: x is the red index, y the green index + 17 x the blue index.
constexpr const char* kTexelShader = R"glsl(#version 300 es
precision highp float;
uniform highp sampler3D lut;
layout(location = 0) out uvec4 outColour;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 v = texelFetch(lut, ivec3(p.x, p.y % 17, p.y / 17), 0).rgb;
    outColour = uvec4(uvec3(v * 1023.0 + 0.5), 0u);
}
)glsl";

TEST(GpuLutTexture, ReadsBackEveryEntryAsItsCodes) {
    const GlContext context;
    const LutCodes lut = edgeCodeLut();
    const LutTexture texture(lut.data());
    const RenderTarget target(LUMIVEX_LUT_GRID, LUMIVEX_LUT_GRID * LUMIVEX_LUT_GRID);
    const Program program(kTexelShader, "texel read-back");
    program.draw();
    const std::vector<uint32_t> samples = target.read(LUMIVEX_LUT_GRID * LUMIVEX_LUT_GRID);
    for (size_t i = 0; i < lut.size(); ++i) {
        ASSERT_EQ(samples[i * 4 + 0], lut[i].r) << "entry " << i << " red";
        ASSERT_EQ(samples[i * 4 + 1], lut[i].g) << "entry " << i << " green";
        ASSERT_EQ(samples[i * 4 + 2], lut[i].b) << "entry " << i << " blue";
    }
}

// A LUT that mixes the channels and bends them, unlike along each axis, so
// that swapped channels, a shifted grid or lost bits all show: the codes of
// red = sqrt(r) with some blue, green = g^2 with some red, blue a wave.
LutCodes mixingLut() {
    LutCodes lut{};
    for (int b = 0; b < LUMIVEX_LUT_GRID; ++b)
        for (int g = 0; g < LUMIVEX_LUT_GRID; ++g)
            for (int r = 0; r < LUMIVEX_LUT_GRID; ++r) {
                const double x = r / 16.0, y = g / 16.0, z = b / 16.0;
                const auto code = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 1023)); };
                lut[tool::lutIndex(r, g, b)] = {code(0.8 * std::sqrt(x) + 0.2 * z), code(0.7 * y * y + 0.3 * x),
                                                code(0.5 + 0.45 * std::sin(6.0 * z + 2.0 * y - x))};
            }
    return lut;
}

// A 16-bit picture of every kind of colour: grey ramps (the cells'
// diagonals, where the tetrahedra meet), colours on grid points and half way
// between them, and random colours.
Image mixedPicture() {
    Image image = Image::blank(300, 200, 65535);
    std::mt19937 random(22);
    std::uniform_int_distribution<int> sample(0, 65535);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            for (int k = 0; k < 3; ++k) {
                uint16_t v;
                if (y < 10)
                    v = static_cast<uint16_t>(x * 65535 / (image.width - 1));
                else if (y < 20)
                    v = static_cast<uint16_t>(std::min<uint32_t>(((x + static_cast<uint32_t>(k) * 7) % 33) * 65535 / 32, 65535));
                else
                    v = static_cast<uint16_t>(sample(random));
                image.at(x, y, k) = v;
            }
    return image;
}

enum class LutKind { Mixing, Engine };
enum class PictureKind { Mixed16Bit, Photograph8Bit };

struct Comparison {
    const char* name;
    LutKind lut;
    PictureKind picture;
    const char* interp;
};

void PrintTo(const Comparison& c, std::ostream* out) { *out << c.name; }

class GpuAgreesWithApply : public testing::TestWithParam<Comparison> {};

TEST_P(GpuAgreesWithApply, WithinOneTenBitCodeOnEveryPixel) {
    const Comparison c = GetParam();
    TempDir dir;
    const fs::path picture = dir / "picture.png";
    if (c.picture == PictureKind::Mixed16Bit) {
        tool::writePngFile(mixedPicture(), picture);
    } else {
        const fs::path photo = fs::path(LUMIVEX_SAMPLE_IMAGES_DIR) / "astronaut.png";
        ASSERT_TRUE(fs::exists(photo)) << photo << ": run scripts/install-deps.sh";
        fs::copy_file(photo, picture);
    }
    const fs::path cube = dir / "lut.cube";
    if (c.lut == LutKind::Mixing) {
        writeText(cube, tool::cubeText(mixingLut(), "mixing"));
    } else {
        // The engine's LUT for the picture, on a raised display.
        const ProgramRun preview = runTool({"preview", picture.string(), "--ratio", "0.3", "--cube-file", cube.string(),
                                            "--preview-file", (dir / "preview.png").string(), "--side-by-side-file",
                                            (dir / "side-by-side.png").string()},
                                           dir.path());
        ASSERT_EQ(preview.exitCode, 0) << preview.err;
    }

    const ProgramRun cpu =
        runTool({"apply", cube.string(), picture.string(), "-o", (dir / "cpu.png").string(), "--interp", c.interp},
                dir.path());
    ASSERT_EQ(cpu.exitCode, 0) << cpu.err;
    const ProgramRun gpu = runProgram(LUMIVEX_GPU_APPLY_PATH,
                                      {picture.string(), cube.string(), "-o", (dir / "gpu.png").string(), "--interp", c.interp},
                                      dir.path());
    ASSERT_EQ(gpu.exitCode, 0) << gpu.err;
    EXPECT_EQ(gpu.out, "wrote " + (dir / "gpu.png").string() + "\n");

    const Image a = tool::readPng(dir / "cpu.png", false);
    const Image b = tool::readPng(dir / "gpu.png", false);
    ASSERT_EQ(b.maxValue, 65535u);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int largest = 0;
    size_t differing = 0;
    for (size_t p = 0; p < a.pixelCount(); ++p) {
        bool differs = false;
        for (size_t k = 0; k < 3; ++k) {
            const int d = std::abs(int{a.samples[p * 3 + k]} - int{b.samples[p * 3 + k]});
            largest = std::max(largest, d);
            differs = differs || d != 0;
        }
        differing += differs ? 1 : 0;
    }
    const double largestTenBit = largest * 1023.0 / 65535.0;
    std::printf("%s: largest difference %d 16-bit codes (%.3f 10-bit codes), %zu of %zu pixels differ (%.2f%%)\n",
                c.name, largest, largestTenBit, differing, a.pixelCount(), 100.0 * differing / a.pixelCount());
    EXPECT_LE(largestTenBit, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, GpuAgreesWithApply,
    testing::Values(Comparison{"MixingTetrahedral", LutKind::Mixing, PictureKind::Mixed16Bit, "tetrahedral"},
                    Comparison{"MixingTrilinear", LutKind::Mixing, PictureKind::Mixed16Bit, "trilinear"},
                    Comparison{"EngineTetrahedral", LutKind::Engine, PictureKind::Photograph8Bit, "tetrahedral"},
                    Comparison{"EngineTrilinear", LutKind::Engine, PictureKind::Photograph8Bit, "trilinear"}),
    [](const testing::TestParamInfo<Comparison>& info) { return std::string(info.param.name); });

TEST(GpuApplyProgram, WithoutAnEglDisplayExitsWithOneLine) {
    TempDir dir;
    tool::writePngFile(tool::test::makeTestPicture(), dir / "picture.png");
    writeText(dir / "lut.cube", tool::cubeText(mixingLut(), "mixing"));
    // Mesa looks for its drivers in LIBGL_DRIVERS_PATH alone when it is set:
    // an empty directory leaves the surfaceless display without one.
    fs::create_directory(dir / "no-drivers");
    const ProgramRun run =
        runProgram("/usr/bin/env", {"LIBGL_DRIVERS_PATH=" + (dir / "no-drivers").string(), LUMIVEX_GPU_APPLY_PATH,
                                    "picture.png", "lut.cube", "-o", "out.png"},
                   dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("lumivex-gpu-apply: error: no EGL display", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}

}  // namespace
}  // namespace lumivex::gpu
