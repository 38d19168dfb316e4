// The command-line pre-check against the parser's own idea of a command:
// how many arguments its positionals take (a list takes any number) and
// which options may be given more than once.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "commands/command_line.h"

namespace lumivex::tool::test {
namespace {

struct Commands {
    CLI::App app{"test"};
    std::string one, first, option;
    std::vector<std::string> files, rest, hosts;
    Commands() {
        CLI::App* single = app.add_subcommand("single", "");
        single->add_option("one", one);
        single->add_option("--option", option);
        CLI::App* list = app.add_subcommand("list", "");
        list->add_option("files", files);
        list->add_option("--option", option);
        list->add_option("--host", hosts)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        CLI::App* both = app.add_subcommand("both", "");
        both->add_option("first", first);
        both->add_option("rest", rest);
        app.add_subcommand("none", "");
    }
};

TEST(CommandLine, CountsTheArgumentsEachPositionalTakesAListAnyNumber) {
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> fault;
    } cases[] = {
        {{"single", "a"}, std::nullopt},
        {{"single", "a", "b"}, "single: unexpected argument 'b' (single takes only one)"},
        {{"single", "a", "--option", "x", "b"}, "single: unexpected argument 'b' (single takes only one)"},
        {{"list"}, std::nullopt},
        {{"list", "a.jpg", "b.png"}, std::nullopt},
        {{"list", "a.jpg", "--option", "x", "b.png", "c.jsonl", "--", "-d.png"}, std::nullopt},
        {{"both", "a"}, std::nullopt},
        {{"both", "a", "b", "c", "d"}, std::nullopt},
        {{"none", "a"}, "none: unexpected argument 'a' (none takes options only)"},
        // An option that is a list of its own may come again; others not.
        {{"list", "--host", "a", "--host", "b", "x.png"}, std::nullopt},
        {{"list", "--option", "a", "--option", "b"}, "list: --option: given twice; give it once"},
    };
    for (const auto& k : cases) {
        Commands commands;
        std::string shown;
        for (const std::string& a : k.args) shown += a + " ";
        EXPECT_EQ(commandLineFault(commands.app, k.args), k.fault) << shown;
    }
}

}  // namespace
}  // namespace lumivex::tool::test
