// The replay command's options record: the run's options its command line
// makes, and a frame list that does not read.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands/replay_options.h"
#include "support/tool_error.h"
#include "testing/command_parsing.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

TEST(ReplayOptions, ValuesBecomeTheRunsOptions) {
    ReplayCommandOptions plain;
    const ParsedCommand plainParsed(plain, "replay", {"frames.jsonl"});
    const ReplayOptions defaults = plain.options("the listing");
    EXPECT_EQ(defaults.format, ListingFormat::Csv);
    EXPECT_TRUE(defaults.lutFrames.empty());
    EXPECT_EQ(defaults.lutDirectory, ".");
    EXPECT_EQ(defaults.cubeSize, 17);
    EXPECT_FALSE(defaults.plot.has_value());
    EXPECT_EQ(defaults.outName, "the listing");

    TempDir dir;
    ReplayCommandOptions options;
    const ParsedCommand parsed(options, "replay",
                               {"frames.jsonl", "--format", "json", "--lut-frames", "0,5,10-12", "--lut-dir",
                                dir.path().string(), "--cube-size", "65", "--plot", "run.svg"});
    const ReplayOptions given = options.options("out");
    EXPECT_EQ(given.format, ListingFormat::JsonLines);
    EXPECT_EQ(given.lutFrames, (std::set<size_t>{0, 5, 10, 11, 12}));
    EXPECT_EQ(given.lutDirectory, dir.path());
    EXPECT_EQ(given.cubeSize, 65);
    EXPECT_EQ(given.plot, std::filesystem::path("run.svg"));
}

TEST(ReplayOptions, AFrameListThatDoesNotReadNamesTheOption) {
    ReplayCommandOptions options;
    const ParsedCommand parsed(options, "replay", {"frames.jsonl", "--lut-frames", "3,x"});
    try {
        options.options("out");
        FAIL() << "the frame list was taken";
    } catch (const ToolError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("--lut-frames: ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace lumivex::tool::test
