// The curve command's options: a picture run through the engine with the
// preview's options, or a .cube file and its headroom, into a CurveRequest.
#pragma once

#include "commands/command_options.h"
#include "commands/curve.h"

namespace lumivex::tool {

class CurveCommandOptions : public CommandOptions {
public:
    void add(CLI::App& command, SharedOptions& shared) override;
    int run(const CLI::App& command, const CommandOutput& out) override;

    // The request the parsed options make; warns about the picture's options
    // given with --cube, which plots the file as it is.
    CurveRequest request(const CLI::App& command) const;

private:
    CurveRequest request_;
};

}  // namespace lumivex::tool
