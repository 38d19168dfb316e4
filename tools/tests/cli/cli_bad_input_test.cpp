// Bad input to the lumivex program: one error line that names the file, the
// line and the field, a non-zero exit and no output, whole or partial.
#include <gtest/gtest.h>

#include "cube/cube_file.h"
#include "media/png_io.h"
#include "media/video_writer.h"
#include "support/tool_error.h"
#include "testing/run_tool.h"
#include "testing/test_clips.h"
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

// Files made to hurt: a value nested 70,000 deep (which once overflowed the
// stack), values of megabytes, and names and values with control bytes. Each
// gives one short line with no control byte in it but its end, exit 1, and
// no file left behind (the video command's staged clip included).
TEST_F(BadInput, HostileFilesGiveOneShortPrintableLine) {
    const std::string deep = std::string(70000, '[') + std::string(70000, ']');
    writeText(dir / "deep.jsonl", frame(R"("status": 3, "histogram": )" + counts(256) + ", \"flag\": " + deep));
    writeText(dir / "deep-track.jsonl", "{\"time\": 0, \"flag\": " + deep + "}\n");
    writeText(dir / "huge.jsonl", frame(R"("status": 3, "histogram": )" + counts(256) + ", \"mode\": \"" +
                                        std::string(20 << 20, 'x') + "\""));
    writeText(dir / "huge.cube", "LUT_3D_SIZE 2\n0 0 " + std::string(20 << 20, '7') + "x\n");
    writeText(dir / "bytes.jsonl", frame(R"("status": 3, "histogram": )" + counts(256) + R"(, "mode": "\u001b[2J\u0000")"));
    const std::string terminalName = "a\x1b]0;owned\x07\nb.jsonl";
    writeText(dir / terminalName, frame(R"("status": 3, "histogram": 7)"));
    writeStillFfv1Clip(dir / "clip.mkv", 16, 12);
    const std::vector<std::string> files = listDirectory(dir.path());
    const struct {
        std::vector<std::string> args;
        std::string start;  // the message's start after "lumivex: error: "
    } cases[] = {
        {{"replay", "deep.jsonl"}, "deep.jsonl:1: field 'flag': malformed JSON: values nested deeper than 16 levels"},
        {{"video", "clip.mkv", "--out", "o.mkv", "--codec", "ffv1", "--ratio-track", "deep-track.jsonl"},
         "deep-track.jsonl:1: field 'flag': malformed JSON: values nested deeper than 16 levels"},
        {{"replay", "huge.jsonl"}, "huge.jsonl:1: field 'mode': mode must be video, camera, other or four printable "
                                   "characters, not 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (20971520 bytes)'"},
        {{"apply", "huge.cube", "good.png", "-o", "o.png"}, "huge.cube:2:5: table line: '" + std::string(40, '7') +
                                                                "... (20971521 bytes)' is not a number"},
        {{"replay", "bytes.jsonl"}, "bytes.jsonl:1: field 'mode': mode must be video, camera, other or four printable "
                                    "characters, not '\\x1b[2J\\x00'"},
        {{"replay", terminalName}, "a\\x1b]0;owned\\x07\\nb.jsonl:1: field 'histogram': expected an array"},
        {{"replay", "no\x1b[1mne.jsonl"}, "no\\x1b[1mne.jsonl: cannot open the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(printable(c.args[1]));
        const ProgramRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_LT(run.err.size(), 400u) << run.err.substr(0, 400);
        EXPECT_EQ(run.err.rfind("lumivex: error: " + c.start, 0), 0u) << run.err.substr(0, 400);
        ASSERT_FALSE(run.err.empty());
        for (size_t k = 0; k + 1 < run.err.size(); ++k)
            EXPECT_GE(static_cast<unsigned char>(run.err[k]), 0x20) << "a control byte at " << k;
        EXPECT_EQ(run.err.back(), '\n');
        EXPECT_EQ(listDirectory(dir.path()), files) << "output or temporary files left";
    }
}

// Names of outputs with control bytes are written as asked, and the report
// names them with the bytes escaped.
TEST_F(BadInput, OutputNamesWithControlBytesAreReportedEscaped) {
    writeText(dir / "id.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const struct {
        std::vector<std::string> args;
        std::string output;
        std::string line;  // the report's line for it
    } cases[] = {
        {{"apply", "id.cube", "good.png", "-o", "a\x1b[2J.png"}, "a\x1b[2J.png", "wrote a\\x1b[2J.png\n"},
        {{"curve", "good.png", "-o", "c\r\x07.svg"}, "c\r\x07.svg", "wrote c\\r\\x07.svg\n"},
        {{"preview", "good.png", "--cube-file", "p\x1b.cube", "--preview-file", "p.png", "--side-by-side-file",
          "s.png"},
         "p\x1b.cube", "wrote p\\x1b.cube\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(printable(c.output));
        const ProgramRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(fs::is_regular_file(dir / c.output));
        EXPECT_NE(run.out.find(c.line), std::string::npos) << printable(run.out);
        for (const char ch : run.out) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << printable(run.out);
        fs::remove(dir / c.output);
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
