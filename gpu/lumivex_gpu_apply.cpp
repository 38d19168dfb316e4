// lumivex-gpu-apply PICTURE LUT.cube -o OUT.png [--interp tetrahedral|trilinear]
//
// Applies the engine's 17-point LUT, read from a .cube file of 10-bit codes
// (as `lumivex preview` writes it), to a PNG or JPEG picture on the GPU, the
// way a host does it: the LUT packed by lumivex_gpu.h into an RGB10_A2 3D
// texture, the picture drawn through gpu/lut_tetrahedral.frag (the default)
// or gpu/lut_trilinear.frag into a 16-bit framebuffer. Writes a 16-bit PNG
// tagged sRGB, as `lumivex apply` does, through a staged file. Every fault,
// a missing EGL display included, ends with status 1 and one line.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "gpu_render.h"
#include "cube/cube_file.h"
#include "media/picture_reader.h"
#include "media/background_png_writer.h"
#include "support/staged_file.h"
#include "support/tool_error.h"

namespace {

using namespace lumivex;
using tool::ToolError;

constexpr const char* kUsage = "usage: lumivex-gpu-apply PICTURE LUT.cube -o OUT.png [--interp tetrahedral|trilinear]";

struct Arguments {
    std::filesystem::path picture;
    std::filesystem::path cube;
    std::filesystem::path output;
    gpu::Interpolation how = gpu::Interpolation::Tetrahedral;
};

Arguments parse(int argc, char** argv) {
    Arguments a;
    int positional = 0;
    bool interpGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" || arg == "--output" || arg == "--interp") {
            if (i + 1 >= argc) throw ToolError(arg + ": needs a value; " + kUsage);
            const std::string value = argv[++i];
            if (arg == "--interp") {
                if (interpGiven) throw ToolError("--interp: given twice; give it once");
                interpGiven = true;
                if (value == "tetrahedral")
                    a.how = gpu::Interpolation::Tetrahedral;
                else if (value == "trilinear")
                    a.how = gpu::Interpolation::Trilinear;
                else
                    throw ToolError("--interp: '" + value + "' is not one of tetrahedral, trilinear");
            } else {
                if (!a.output.empty()) throw ToolError("--output: given twice; give it once");
                if (value.empty()) throw ToolError("--output: the path is empty");
                a.output = value;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw ToolError("unknown option '" + arg + "'; " + kUsage);
        } else if (positional == 0) {
            a.picture = arg, ++positional;
        } else if (positional == 1) {
            a.cube = arg, ++positional;
        } else {
            throw ToolError("unexpected argument '" + arg + "'; " + kUsage);
        }
    }
    if (positional < 2) throw ToolError(std::string("a picture and a .cube file are required; ") + kUsage);
    if (a.output.empty()) throw ToolError("the option --output is required (PNG file to write)");
    return a;
}

void run(const Arguments& a) {
    tool::refuseOverwrites({{"the .cube file", a.cube}, {"the picture", a.picture}}, {{"--output", a.output}});
    const tool::LutCodes codes = tool::codesFromCube(tool::readCubeFile(a.cube), a.cube.string());
    // The GPU first: without one, nothing is read further and nothing written.
    const gpu::GlContext context;
    const gpu::LutTexture lut(codes.data());
    const std::unique_ptr<tool::PictureReader> picture = tool::openPicture(a.picture);
    tool::StagedFile file(a.output);
    tool::BackgroundPngWriter png(file.stream(), a.output.string(), picture->width(), picture->height(), true,
                                  tool::PictureEncoding::Srgb);
    gpu::applyLut(lut, a.how, *picture, png);
    png.finish();
    file.close();
    tool::printChecked(stdout, "standard output", "wrote %s\n", a.output.c_str());
    tool::commitAll({&file}, stdout, "standard output");
}

}  // namespace

int main(int argc, char** argv) {
    tool::reserveStandardStreams();
    tool::removeStagedFilesOnSignals();
    try {
        run(parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumivex-gpu-apply: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
