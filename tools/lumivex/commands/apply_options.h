// The apply command's options: a .cube file, a picture, the PNG to write and
// the interpolation.
#pragma once

#include <string>

#include "commands/command_options.h"

namespace lumivex::tool {

class ApplyCommandOptions : public CommandOptions {
public:
    void add(CLI::App& command, SharedOptions& shared) override;
    int run(const CLI::App& command, const CommandOutput& out) override;

private:
    std::string cube_, picture_, output_, interpolation_ = "tetrahedral";
};

}  // namespace lumivex::tool
