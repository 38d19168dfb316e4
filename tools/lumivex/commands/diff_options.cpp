#include "commands/diff_options.h"

#include <CLI/CLI.hpp>

#include "commands/lut_commands.h"

namespace lumivex::tool {

void DiffCommandOptions::add(CLI::App& command, SharedOptions&) {
    command.footer(
        "Prints the largest and the mean absolute difference per channel in 10-bit codes (value x 1023).\n"
        "Tables of one size are compared entry by entry; otherwise at the grid points of the larger,\n"
        "the other interpolated tetrahedrally.\n"
        "Exit status: 0 the files are the same (within --max), 1 they differ, 2 an error (as cmp and diff).");
    command.add_option("a", a_, "first .cube file")->required();
    command.add_option("b", b_, "second .cube file")->required();
    command.add_option("--max", max_, "exit 1 when the largest difference exceeds CODES (default 0)")
        ->option_text("CODES")
        ->check(finiteBetween(0.0, 65535.0));
}

int DiffCommandOptions::run(const CLI::App&, const CommandOutput& out) {
    return runDiff(a_, b_, max_, out.file, out.name);
}

}  // namespace lumivex::tool
