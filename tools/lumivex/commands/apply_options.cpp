/*
 * Binds the command line's arguments to members through CLI11, then passes them to applyCubeFile;
 * add must come before parsing and run after it, on the same object.
 */
#include "commands/apply_options.h"

#include <CLI/CLI.hpp>

#include "commands/lut_commands.h"

namespace lumivex::tool {

void ApplyCommandOptions::add(CLI::App& command, SharedOptions& shared) {
    command.footer(
        "Applies any .cube file (3D, 1D or a 1D shaper then 3D; only the result is clamped to 0..1) to a picture\n"
        "by tetrahedral interpolation (or trilinear with --interp trilinear); writes a 16-bit PNG.");
    command.add_option("cube", cube_, ".cube file")->required();
    command.add_option("picture", picture_, "PNG or JPEG picture")->required();
    command.add_option("-o,--output", output_, "PNG file to write")->required();
    // The help shows the value interpolation_ holds at this moment, so its default must be set
    // before add runs.
    command.add_option("--interp", interpolation_, "interpolation: tetrahedral or trilinear")
        ->check(oneOf({"tetrahedral", "trilinear"}))
        ->capture_default_str();
    addMaxPixelsOption(command, shared);
}

int ApplyCommandOptions::run(const CLI::App&, const CommandOutput& out) {
    // The check in add admits only two names, so a parsed value other than trilinear is
    // tetrahedral.
    applyCubeFile(cube_, picture_, output_,
                  interpolation_ == "trilinear" ? Interpolation::Trilinear : Interpolation::Tetrahedral, out.file,
                  out.name);
    return 0;
}

}  // namespace lumivex::tool
