// Where the video command's outputs and its report go.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "support/tool_error.h"
#include "video/clip_outputs.h"

namespace lumivex::tool::test {
namespace {

// "-" is standard output: written through /dev/stdout, named so in
// messages; any other path is itself.
TEST(ClipOutputs, StandardOutputIsNamedAndReached) {
    const struct {
        const char* path;
        bool standard;
        const char* target;
        const char* shown;
    } cases[] = {{"-", true, "/dev/stdout", "standard output"},
                 {"clip.mp4", false, "clip.mp4", "clip.mp4"},
                 {"./-", false, "./-", "./-"}};
    for (const auto& c : cases) {
        EXPECT_EQ(isStandardOutput(c.path), c.standard) << c.path;
        EXPECT_EQ(outputTarget(c.path).string(), c.target) << c.path;
        EXPECT_EQ(shownOutputName(c.path), c.shown) << c.path;
    }
}

// A clip on standard output (as "-" or by the name of what standard output
// is) leaves the report to standard error; a clip in a file leaves it
// where it was. The containers follow --format, else the names.
TEST(ClipOutputs, AClipOnStandardOutputSendsTheReportToStandardError) {
    if (::isatty(STDOUT_FILENO) != 0) GTEST_SKIP() << "standard output is a terminal";
    const struct {
        const char* out;
        const char* format;
        bool toStderr;
        const char* container;
    } cases[] = {{"-", "mkv", true, "matroska"},
                 {"-", "nut", true, "nut"},
                 {"/dev/stdout", "mkv", true, "matroska"},
                 {"made.mp4", nullptr, false, "mp4"},
                 {"made.mkv", "nut", false, "nut"}};
    for (const auto& c : cases) {
        VideoRequest request;
        request.input = "clip.mp4";
        request.output = c.out;
        if (c.format != nullptr) request.format = c.format;
        std::FILE* const report = stdout;
        const ClipOutputs outputs = checkClipOutputs(request, report, "the report");
        EXPECT_EQ(outputs.report, c.toStderr ? stderr : report) << c.out;
        EXPECT_EQ(outputs.reportName, c.toStderr ? "standard error" : "the report") << c.out;
        EXPECT_EQ(outputs.container, c.container) << c.out;
        EXPECT_EQ(outputs.sideContainer, c.container) << c.out;
        EXPECT_FALSE(outputs.fromStdin);
        EXPECT_EQ(outputs.inputName, "clip.mp4");
    }
}

// Standard output takes only a stream container.
TEST(ClipOutputs, StandardOutputRefusesAContainerThatSeeksBack) {
    if (::isatty(STDOUT_FILENO) != 0) GTEST_SKIP() << "standard output is a terminal";
    VideoRequest request;
    request.input = "clip.mp4";
    request.output = "-";
    request.format = "mp4";
    EXPECT_THROW(checkClipOutputs(request, stdout, "the report"), ToolError);
    request.format.reset();
    EXPECT_THROW(checkClipOutputs(request, stdout, "the report"), ToolError);
}

}  // namespace
}  // namespace lumivex::tool::test
