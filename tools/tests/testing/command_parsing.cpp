/*
 * Parses a command line, then diverts warnings into a list until destruction.
 */
#include "testing/command_parsing.h"

namespace lumivex::tool::test {

ParsedCommand::ParsedCommand(CommandOptions& options, const std::string& name, const std::vector<std::string>& args)
    : command_(app_.add_subcommand(name, "")) {
    options.add(*command_, shared_);
    std::vector<std::string> reversed{args.rbegin(), args.rend()};
    reversed.push_back(name);
    app_.parse(reversed);  // CLI11 takes the arguments last first
    // Set only after parsing: when the parse throws, no destructor runs to take `this` out of the
    // sink.
    previous_ = setWarningSink([this](const std::string& text) { warnings_.push_back(text); });
}

// Overlapping instances must end in reverse order.
ParsedCommand::~ParsedCommand() { setWarningSink(previous_); }

}  // namespace lumivex::tool::test
