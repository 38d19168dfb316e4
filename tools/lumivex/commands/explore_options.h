// The explore command's options: the files offered, where the server
// listens and what it takes by upload, checked into ExploreServerOptions.
#pragma once

#include <string>
#include <vector>

#include "commands/command_options.h"
#include "serve/explore_server.h"

namespace lumivex::tool {

class ExploreCommandOptions : public CommandOptions {
public:
    void add(CLI::App& command, SharedOptions& shared) override;
    int run(const CLI::App& command, const CommandOutput& out) override;

    // The server's options the parsed command line makes.
    ExploreServerOptions serverOptions() const;

private:
    ExploreServerOptions defaults_;  // port, address and hosts, as parsed
    std::vector<std::string> files_;
    double uploadMegabytes_ = static_cast<double>(defaults_.maxUploadBytes >> 20);  // --upload-limit
    bool noSamples_ = false;
};

}  // namespace lumivex::tool
