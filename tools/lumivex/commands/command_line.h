// The command line in the tool's own words: mistakes the option parser would
// report in its wording are found first and named in one line, with the
// nearest known command or option when one is near enough.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class ParseError;
}

namespace lumivex::tool {

// The message for a command line with an unknown command or option, an
// option without its value or given twice, or an argument too many; nullopt
// when the parser may take it (help requests included). `args` leaves out
// the program's name.
std::optional<std::string> commandLineFault(const CLI::App& app, const std::vector<std::string>& args);

// The parser's error in the tool's words, naming the command and the option.
std::string describeParseError(const CLI::App& app, const CLI::ParseError& error);

// The names of the app's commands, in the order they were added.
std::vector<std::string> commandNames(const CLI::App& app);

}  // namespace lumivex::tool
