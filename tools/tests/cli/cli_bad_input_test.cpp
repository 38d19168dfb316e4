// Bad input to the lumivex program: one error line that names the file, the
// line and the field, a non-zero exit and no output, whole or partial.
#include <gtest/gtest.h>

#include "lut/cube_file.h"
#include "media/png_io.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

std::string counts(size_t n) {
    std::string s = "[";
    for (size_t k = 0; k < n; ++k) s += k ? ",3" : "3";
    return s + "]";
}

std::string frame(const std::string& fields) {
    return R"({"time": 1000000, "ratio": 0.5, )" + fields + "}\n";
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        writePngFile(makeTestPicture(16, 12), dir / "good.png");
        const std::string png = readText(dir / "good.png");
        writeText(dir / "text.png", "not a picture\n");
        writeText(dir / "truncated.png", png.substr(0, png.size() * 2 / 3));
        const std::string good = frame(R"("status": 3, "histogram": )" + counts(256));
        writeText(dir / "malformed.jsonl", good + "{\"time\": 2000000, \"ratio\": 0.5,\n" + good);
        writeText(dir / "missing.jsonl", good + good + frame(R"("histogram": )" + counts(256)));
        writeText(dir / "range.jsonl", good + frame(R"("status": 300, "histogram": )" + counts(256)));
        writeText(dir / "length.jsonl", good + good + good + frame(R"("status": 3, "histogram": )" + counts(100)));
        writeText(dir / "picture.jsonl", frame(R"("status": 3, "histogram": "text.png")"));
        writeText(dir / "ok.jsonl", good + good);
        LutCodes lut{};
        std::string cube = cubeText(lut, "bad");
        cube.replace(cube.find("0.000000000 0.000000000 0.000000000", cube.find("DOMAIN_MAX")), 11, "oops");
        writeText(dir / "bad.cube", cube);
        before = listDirectory(dir.path());
    }
    TempDir dir;
    std::vector<std::string> before;
};

TEST_F(BadInput, OneErrorLineNoOutputAndANonZeroExit) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    } cases[] = {
        {{"preview", "absent.png"}, {"absent.png", "cannot open"}},
        {{"preview", "text.png"}, {"text.png", "not a PNG"}},
        {{"preview", "truncated.png"}, {"truncated.png", "corrupt PNG"}},
        {{"preview", "good.png", "--secondary", "truncated.png"}, {"truncated.png", "corrupt PNG"}},
        {{"preview", "good.png", "--ratio", "0"}, {"--ratio", "0 is not positive"}},
        {{"preview", "good.png", "--zoom", "1000"}, {"--zoom", "video mode"}},
        {{"preview", "good.png", "--curve-file", "nodir/c.svg"}, {"nodir/c.svg", "cannot create"}},
        {{"replay", "malformed.jsonl"},
         {"malformed.jsonl:2:", "malformed JSON", "expected a string in double quotes", "found the end of the line"}},
        {{"replay", "missing.jsonl"}, {"missing.jsonl:3:", "field 'status'", "missing"}},
        {{"replay", "range.jsonl"}, {"range.jsonl:2:", "field 'status'", "300 is out of range"}},
        {{"replay", "length.jsonl"}, {"length.jsonl:4:", "field 'histogram'", "100 counts, expected 256"}},
        {{"replay", "picture.jsonl"}, {"picture.jsonl:1:", "field 'histogram'", "text.png", "not a PNG"}},
        {{"replay", "absent.jsonl"}, {"absent.jsonl", "cannot open"}},
        {{"replay", "ok.jsonl", "--lut-frames", "1-x"}, {"--lut-frames", "'x'"}},
        {{"apply", "bad.cube", "good.png", "-o", "out.png"}, {"bad.cube:6:", "'oops' is not a number"}},
        {{"curve", "--cube", "bad.cube", "--headroom", "2"}, {"bad.cube:6:"}},
        {{"curve", "--cube", "bad.cube"}, {"--headroom"}},
        {{"curve"}, {"give a picture or --cube"}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ProgramRun run = runTool(c.args, dir.path());
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.out.find("wrote"), std::string::npos) << run.out;
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.rfind("lumivex: error: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line: " << run.err;
        for (const auto& m : c.mentions) EXPECT_NE(run.err.find(m), std::string::npos) << m << " in " << run.err;
        EXPECT_EQ(listDirectory(dir.path()), before) << "output or temporary files left";
    }
}

// A failing run leaves the outputs of an earlier run as they were.
TEST_F(BadInput, EarlierOutputsStayWhole) {
    writeText(dir / "good.preview.png", "earlier");
    writeText(dir / "good.cube", "earlier");
    const ProgramRun run = runTool({"preview", "good.png", "--secondary", "truncated.png"}, dir.path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(readText(dir / "good.preview.png"), "earlier");
    EXPECT_EQ(readText(dir / "good.cube"), "earlier");
}

// Command-line mistakes are refused by the option parser before anything runs.
TEST_F(BadInput, CommandLineMistakesExitNonZero) {
    for (std::vector<std::string> args : {std::vector<std::string>{},
                                          {"preview"},
                                          {"preview", "good.png", "--status", "999"},
                                          {"preview", "good.png", "--mode", "tv"},
                                          {"replay", "ok.jsonl", "--format", "xml"},
                                          {"frobnicate"}}) {
        const ProgramRun run = runTool(args, dir.path());
        EXPECT_NE(run.exitCode, 0) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(run.err.empty());
        EXPECT_EQ(listDirectory(dir.path()), before);
    }
}

}  // namespace
}  // namespace lumivex::tool::test
