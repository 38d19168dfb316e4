// The explore command's options record: the server's options its command
// line makes, the upload limits from --upload-limit in MB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/explore_options.h"
#include "testing/command_parsing.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

TEST(ExploreOptions, ValuesBecomeTheServersOptions) {
    ExploreCommandOptions plain;
    const ParsedCommand plainParsed(plain, "explore", {});
    const ExploreServerOptions defaults = plain.serverOptions();
    EXPECT_TRUE(defaults.files.empty());
    EXPECT_TRUE(defaults.samples);
    EXPECT_EQ(defaults.port, 8080);
    EXPECT_EQ(defaults.address, "127.0.0.1");
    EXPECT_EQ(defaults.maxUploadBytes, size_t{64} * 1048576);
    EXPECT_EQ(defaults.maxUploadTotalBytes, size_t{16} * 64 * 1048576);

    TempDir dir;
    writeText(dir / "a.jsonl", "");
    writeText(dir / "b.png", "");
    ExploreCommandOptions options;
    const ParsedCommand parsed(options, "explore",
                               {(dir / "a.jsonl").string(), (dir / "b.png").string(), "--port", "0", "--listen",
                                "0.0.0.0", "--upload-limit", "0.5", "--allow-host", "box", "--allow-host", "box.lan",
                                "--no-samples"});
    const ExploreServerOptions given = options.serverOptions();
    EXPECT_EQ(given.files, (std::vector<std::filesystem::path>{dir / "a.jsonl", dir / "b.png"}));
    EXPECT_FALSE(given.samples);
    EXPECT_EQ(given.port, 0);
    EXPECT_EQ(given.address, "0.0.0.0");
    EXPECT_EQ(given.allowedHosts, (std::vector<std::string>{"box", "box.lan"}));
    EXPECT_EQ(given.maxUploadBytes, size_t{524288});  // 0.5 x 2^20
    EXPECT_EQ(given.maxUploadTotalBytes, size_t{16} * 524288);
}

}  // namespace
}  // namespace lumivex::tool::test
