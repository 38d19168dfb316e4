// The diff command's options: two .cube files and the largest difference
// taken as the same.
#pragma once

#include <string>

#include "commands/command_options.h"

namespace lumivex::tool {

class DiffCommandOptions : public CommandOptions {
public:
    void add(CLI::App& command, SharedOptions& shared) override;
    // 0 the files are the same (within --max), 1 they differ.
    int run(const CLI::App& command, const CommandOutput& out) override;

private:
    std::string a_, b_;
    double max_ = 0;
};

}  // namespace lumivex::tool
