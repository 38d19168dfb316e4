// A command's options record on a parser of its own, as main.cpp sets it
// up, for the records' tests: the command line is parsed and the warnings
// the record gives are collected.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "commands/command_options.h"
#include "support/tool_error.h"

namespace lumivex::tool::test {

class ParsedCommand {
public:
    // Adds `options` as the command `name`; parses `args` (what follows the
    // command's name). A command line the parser refuses throws its error.
    ParsedCommand(CommandOptions& options, const std::string& name, const std::vector<std::string>& args);
    ~ParsedCommand();
    ParsedCommand(const ParsedCommand&) = delete;
    ParsedCommand& operator=(const ParsedCommand&) = delete;

    const CLI::App& command() const { return *command_; }
    const SharedOptions& shared() const { return shared_; }
    // The warnings given since the parse, in order.
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    CLI::App app_{"lumivex"};
    SharedOptions shared_;
    CLI::App* command_;
    std::vector<std::string> warnings_;
    WarningSink previous_;
};

}  // namespace lumivex::tool::test
