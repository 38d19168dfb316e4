// The options several commands take are one value, whichever of the
// commands is given them.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "commands/shared_options.h"
#include "media/picture_reader.h"

namespace lumivex::tool::test {
namespace {

TEST(SharedOptions, EachCommandSetsTheOneValue) {
    const struct {
        std::vector<std::string> args;  // last first, as CLI11 takes them
        bool log;
        long long maxPixels;
    } cases[] = {
        {{"a"}, false, static_cast<long long>(kDefaultMaxPicturePixels)},
        {{"100", "--max-pixels", "a"}, false, 100},
        {{"--log", "7", "--max-pixels", "b"}, true, 7},
        {{"--log", "a"}, true, static_cast<long long>(kDefaultMaxPicturePixels)},
    };
    for (const auto& c : cases) {
        CLI::App app{"test"};
        SharedOptions shared;
        for (const char* name : {"a", "b"}) {
            CLI::App* command = app.add_subcommand(name, "");
            addMaxPixelsOption(*command, shared);
            addLogOption(*command, shared);
        }
        std::vector<std::string> args = c.args;
        app.parse(args);
        EXPECT_EQ(shared.log, c.log) << ::testing::PrintToString(c.args);
        EXPECT_EQ(shared.maxPixels, c.maxPixels) << ::testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace lumivex::tool::test
