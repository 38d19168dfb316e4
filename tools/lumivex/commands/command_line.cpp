#include "commands/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdlib>
#include <map>

#include "support/suggest.h"

namespace lumivex::tool {
namespace {

bool looksLikeNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// How an option is named in messages: its long name, else its short one.
std::string displayName(const CLI::Option& option) {
    if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
    if (!option.get_snames().empty()) return "-" + option.get_snames().front();
    return option.get_name();
}

std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& n : option->get_lnames()) names.push_back("--" + n);
        for (const std::string& n : option->get_snames()) names.push_back("-" + n);
    }
    return names;
}

std::vector<const CLI::Option*> positionals(const CLI::App& command) {
    return command.get_options([](const CLI::Option* o) { return o->get_positional(); });
}

// How many arguments the positionals take together; a list takes any number.
size_t argumentsTaken(const std::vector<const CLI::Option*>& expected) {
    size_t total = 0;
    for (const CLI::Option* o : expected) {
        const int most = o->get_items_expected_max();
        if (most < 0 || most >= CLI::detail::expected_max_vector_size) return SIZE_MAX;
        total += static_cast<size_t>(most);
    }
    return total;
}

std::string joined(const std::vector<std::string>& words, const std::string& last) {
    std::string text;
    for (size_t k = 0; k < words.size(); ++k)
        text += (k == 0 ? "" : k + 1 == words.size() ? last : ", ") + words[k];
    return text;
}

std::string suggestion(const std::string& word, const std::vector<std::string>& candidates) {
    const auto found = nearest(word, candidates);
    return found ? " (did you mean '" + *found + "'?)" : "";
}

std::optional<std::string> commandFault(const CLI::App& command, const std::vector<std::string>& args, size_t first) {
    const std::string name = command.get_name();
    const std::vector<const CLI::Option*> expected = positionals(command);
    const size_t taken = argumentsTaken(expected);
    std::map<const CLI::Option*, int> given;
    size_t positional = 0;
    bool onlyArguments = false;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& token = args[i];
        if (!onlyArguments && token == "--") {
            onlyArguments = true;
            continue;
        }
        if (!onlyArguments && token.size() > 1 && token[0] == '-' && !looksLikeNumber(token)) {
            std::string option = token, attached;
            bool hasValue = false;
            if (token.rfind("--", 0) == 0) {
                const size_t equals = token.find('=');
                if (equals != std::string::npos) {
                    option = token.substr(0, equals);
                    attached = token.substr(equals + 1);
                    hasValue = true;
                }
            } else if (token.size() > 2) {
                option = token.substr(0, 2);
                attached = token.substr(token[2] == '=' ? 3 : 2);
                hasValue = true;
            }
            if (option == "-h" || option == "--help") return std::nullopt;
            const CLI::Option* known = command.get_option_no_throw(option);
            if (known == nullptr || known->get_positional())
                return name + ": unknown option '" + option + "'" + suggestion(option, optionNames(command));
            const bool flag = known->get_expected_max() == 0;
            if (flag) continue;
            const bool repeatable = known->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
            if (++given[known] > 1 && !repeatable)
                return name + ": " + displayName(*known) + ": given twice; give it once";
            if (!hasValue && known->get_expected_min() == 0) {
                // A value of its own may follow an option whose value is
                // optional (--hdr [pq|hlg]); the parser checks it.
                if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') ++i;
                continue;
            }
            if (!hasValue) {
                const bool valueFollows = i + 1 < args.size() &&
                                          (args[i + 1].empty() || args[i + 1][0] != '-' || args[i + 1] == "-" ||
                                           looksLikeNumber(args[i + 1]));
                if (!valueFollows) return name + ": " + displayName(*known) + ": needs a value";
                attached = args[++i];
            }
            // An empty value would read as "not given" to the command.
            if (attached.empty()) return name + ": " + displayName(*known) + ": the value is empty";
            continue;
        }
        if (token.empty()) return name + ": an argument is empty";
        if (++positional > taken) {
            std::vector<std::string> names;
            for (const CLI::Option* o : expected) names.push_back(o->get_name());
            return name + ": unexpected argument '" + token + "'" +
                   (names.empty() ? " (" + name + " takes options only)"
                                  : " (" + name + " takes only " + joined(names, " and ") + ")");
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

std::optional<std::string> commandLineFault(const CLI::App& app, const std::vector<std::string>& args) {
    const std::vector<std::string> commands = commandNames(app);
    const std::string list = joined(commands, ", ");
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& token = args[i];
        if (token == "-h" || token == "--help" || token == "--version") return std::nullopt;
        if (!token.empty() && token[0] == '-')
            return "unknown option '" + token + "'" + suggestion(token, {"--help", "--version"}) +
                   "; the commands are " + list;
        for (const CLI::App* command : app.get_subcommands({}))
            if (command->get_name() == token) return commandFault(*command, args, i + 1);
        return "unknown command '" + token + "'" + suggestion(token, commands) + "; the commands are " + list;
    }
    return "a command is required: " + list + " (lumivex help describes them)";
}

std::string describeParseError(const CLI::App& app, const CLI::ParseError& error) {
    std::string what = error.what();
    for (const CLI::App* command : app.get_subcommands({})) {
        if (!command->parsed()) continue;
        if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
            for (const CLI::Option* option : command->get_options()) {
                if (!option->get_required() || option->count() != 0) continue;
                const std::string about = option->get_description().empty() ? "" : " (" + option->get_description() + ")";
                if (option->get_positional())
                    return command->get_name() + ": the argument '" + option->get_name() + "' is required" + about;
                return command->get_name() + ": the option " + displayName(*option) + " is required" + about;
            }
        }
        // "Could not convert: --flag = abc"
        const std::string convert = "Could not convert: ";
        if (what.rfind(convert, 0) == 0) {
            const size_t equals = what.find(" = ");
            if (equals != std::string::npos)
                return what.substr(convert.size(), equals - convert.size()) + ": '" + what.substr(equals + 3) +
                       "' is not a valid value";
        }
        return command->get_name() + ": " + what;
    }
    return what;
}

}  // namespace lumivex::tool
