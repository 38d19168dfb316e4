// The curve command's options record: the picture's options warned about
// with --cube, which plots the file as it is, and the settings warned about
// without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/curve_options.h"
#include "testing/command_parsing.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

TEST(CurveOptions, WarnsAboutThePicturesOptionsWithACube) {
    TempDir dir;
    writeText(dir / "lut.cube", "");
    const std::string cube = (dir / "lut.cube").string();
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> warnings;
    } cases[] = {
        {{"--cube", cube, "--headroom", "2"}, {}},
        {{"--cube", cube, "--headroom", "2", "--mode", "camera", "--frames", "3"},
         {"--frames has no effect with --cube: the file is plotted as it is",
          "--mode has no effect with --cube: the file is plotted as it is"}},
        {{"--cube", cube, "--ratio", "0.1"}, {"--ratio has no effect with --cube: the file is plotted as it is"}},
        {{"a.png", "--ratio", "0.1"}, {"--ratio 0.1 is 0.125 or less: the LUT only darkens the picture"}},
        {{"a.png", "--raise-baseline", "10"},
         {"--raise-baseline has no effect in video mode: the engine reads it in camera mode only"}},
    };
    for (const auto& c : cases) {
        CurveCommandOptions options;
        const ParsedCommand parsed(options, "curve", c.args);
        const CurveRequest request = options.request(parsed.command());
        EXPECT_EQ(parsed.warnings(), c.warnings) << ::testing::PrintToString(c.args);
        EXPECT_EQ(request.cube.empty(), c.args[0] != "--cube");
    }
}

TEST(CurveOptions, ValuesBecomeTheRequest) {
    CurveCommandOptions options;
    const ParsedCommand parsed(options, "curve", {"a.png", "-o", "c.svg", "--frames", "5", "--zoom", "7"});
    const CurveRequest request = options.request(parsed.command());
    EXPECT_EQ(request.picture, "a.png");
    EXPECT_EQ(request.output, "c.svg");
    EXPECT_EQ(request.frames, 5);
    EXPECT_EQ(request.settings.zoom, 7);
    EXPECT_FALSE(request.headroom.has_value());
}

}  // namespace
}  // namespace lumivex::tool::test
