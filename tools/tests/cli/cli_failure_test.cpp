// Clean failure of the lumivex program: usage errors and write errors end
// it with status 1 and one line naming the option or the stream, signals
// leave no temporary file behind, two outputs on one path are refused,
// every number option must be finite and in range, and doubtful input is
// warned about once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "media/png_io.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class CleanFailure : public ::testing::Test {
protected:
    void SetUp() override {
        writePngFile(makeTestPicture(16, 12), dir / "good.png");
        writeText(dir / "ok.jsonl", replayFrameAt(1000000) + replayFrameAt(1033333));
        before = listDirectory(dir.path());
    }
    TempDir dir;
    std::vector<std::string> before;
};

// Every usage error: exit status 1 (2 for diff, whose 1 means "different";
// not the option parser's own codes), one line that names the option, and
// nothing written.
TEST_F(CleanFailure, UsageErrorsExitWithOneAndNameTheOption) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    } cases[] = {
        {{}, {"a command is required", "preview, replay, curve, apply, diff"}},
        {{"frobnicate"}, {"unknown command 'frobnicate'", "preview, replay, curve, apply, diff"}},
        {{"preview"}, {"picture", "required"}},
        {{"preview", "good.png", "--ratio", "abc"}, {"--ratio", "not a number"}},
        {{"preview", "good.png", "--ratio", "nan"}, {"--ratio", "not a finite number"}},
        {{"preview", "good.png", "--ratio", "inf"}, {"--ratio", "not a finite number"}},
        {{"preview", "good.png", "--zoom", "70000"}, {"--zoom", "70000"}},
        {{"preview", "good.png", "--status", "999"}, {"--status", "999"}},
        {{"preview", "good.png", "--frames", "0"}, {"--frames"}},
        {{"preview", "good.png", "--mode", "tv"}, {"--mode", "tv"}},
        {{"preview", "good.png", "--cube-size", "20"}, {"--cube-size", "20"}},
        {{"preview", "good.png", "--no-such-option"}, {"--no-such-option"}},
        {{"curve", "good.png", "--headroom", "nan"}, {"--headroom", "not a finite number"}},
        {{"curve", "good.png", "--headroom", "0.5"}, {"--headroom", "outside 1 to 1000"}},
        {{"replay", "ok.jsonl", "--format", "xml"}, {"--format", "xml"}},
        {{"apply", "x.cube", "good.png", "-o", "o.png", "--interp", "cubic"}, {"--interp", "cubic"}},
        {{"diff", "a.cube"}, {"b", "required"}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ProgramRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.exitCode, !c.args.empty() && c.args[0] == "diff" ? 2 : 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("lumivex: error: ", 0), 0u) << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        for (const auto& m : c.mentions) EXPECT_NE(run.err.find(m), std::string::npos) << m << " in " << run.err;
        EXPECT_EQ(listDirectory(dir.path()), before);
    }
}

TEST_F(CleanFailure, HelpAndVersionExitWithZero) {
    const ProgramRun version = runTool({"--version"}, dir.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("lumivex ") + LUMIVEX_VERSION + "\n");
    const ProgramRun help = runTool({"diff", "--help"}, dir.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("10-bit codes"), std::string::npos);
}

// Standard output on a full device: the error is noticed, named and ends the
// run with status 1, and the LUT files staged on the way are not left.
TEST_F(CleanFailure, AFullStandardOutputIsAnError) {
    std::string many;
    for (int k = 0; k < 400; ++k) many += replayFrameAt(1000000 + 33333LL * k);
    writeText(dir / "many.jsonl", many);
    before = listDirectory(dir.path());
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"replay", "many.jsonl", "--lut-frames", "0,399"}},
        {{"replay", "many.jsonl", "--format", "json"}},
        {{"replay", "ok.jsonl"}},  // a listing small enough to fit one buffer
        {{"curve", "good.png", "-o", "c.svg"}},
        {{"--help"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const ProgramRun run = runTool(c.args, dir.path(), "/dev/full");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "lumivex: error: standard output: cannot write: No space left on device\n");
        if (c.args[0] == "replay") {
            EXPECT_EQ(listDirectory(dir.path()), before);
        }
    }
}

// A replay reads its input line by line, so a FIFO that is kept open holds
// it in the middle of the run with a LUT file staged; SIGINT or SIGTERM
// then removes that file and ends the run with 130 or 143.
TEST_F(CleanFailure, SignalsRemoveTheStagedFiles) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir work, capture;
        fs::create_directory(work / "luts");
        const fs::path fifo = work / "frames.jsonl";
        ASSERT_EQ(::mkfifo(fifo.string().c_str(), 0600), 0);
        const StartedTool tool =
            startTool({"replay", "frames.jsonl", "--lut-frames", "0,5", "--lut-dir", "luts"}, work.path(), capture.path());
        std::ofstream feed(fifo);  // opens once the tool has opened its end
        feed << replayFrameAt(1000000) << replayFrameAt(1033333) << std::flush;
        // Wait until frame 0's LUT is staged.
        bool staged = false;
        for (int k = 0; k < 2000 && !staged; ++k) {
            staged = !listDirectory(work / "luts").empty();
            if (!staged) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(staged) << "no LUT file was staged";
        EXPECT_EQ(listDirectory(work / "luts")[0].rfind(".frame-000000.cube.tmp-", 0), 0u);
        ASSERT_EQ(::kill(tool.pid, signal), 0);
        const ProgramRun run = waitForTool(tool);
        EXPECT_EQ(run.exitCode, 128 + signal);
        EXPECT_EQ(listDirectory(work / "luts"), std::vector<std::string>{});
        EXPECT_EQ(listDirectory(work.path()), (std::vector<std::string>{"frames.jsonl", "luts"}));
    }
}

// The same during a preview of a large picture: once the outputs are staged
// (after the histogram pass), SIGTERM removes them all.
TEST_F(CleanFailure, ASignalDuringAPreviewLeavesNoTemporaryFile) {
    TempDir work, capture;
    Image big = Image::blank(4000, 3000, 255);
    for (size_t k = 0; k < big.samples.size(); ++k) big.samples[k] = static_cast<uint16_t>((k * 2654435761u) >> 24);
    writePngFile(big, work / "big.png");
    const StartedTool tool = startTool({"preview", "big.png"}, work.path(), capture.path());
    bool staged = false;
    for (int k = 0; k < 20000 && !staged; ++k) {
        for (const std::string& name : listDirectory(work.path()))
            staged = staged || name.rfind(".big.preview.png.tmp-", 0) == 0;
        if (!staged) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(staged) << "the preview staged no output";
    ASSERT_EQ(::kill(tool.pid, SIGTERM), 0);
    const ProgramRun run = waitForTool(tool);
    EXPECT_EQ(run.exitCode, 143) << run.err;
    EXPECT_EQ(listDirectory(work.path()), std::vector<std::string>{"big.png"});
}

TEST_F(CleanFailure, TwoOutputsOnOnePathAreRefused) {
    fs::create_directory(dir / "o");
    before = listDirectory(dir.path());
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    } cases[] = {
        {{"preview", "good.png", "--preview-file", "x.png", "--side-by-side-file", "x.png"},
         {"--side-by-side-file", "--preview-file"}},
        {{"preview", "good.png", "--preview-file", "o/x.png", "--side-by-side-file", "o/../o/./x.png"},
         {"--side-by-side-file", "--preview-file"}},
        {{"preview", "good.png", "--out", "same", "--cube-file", "same.preview.png"}, {"--cube-file", "--preview-file"}},
        {{"preview", "good.png", "--curve-file", "good.side-by-side.png"}, {"--curve-file", "--side-by-side-file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        for (const auto& m : c.mentions) EXPECT_NE(run.err.find(m), std::string::npos) << m << " in " << run.err;
        EXPECT_EQ(listDirectory(dir.path()), before);
        EXPECT_EQ(listDirectory(dir / "o"), std::vector<std::string>{});
    }
}

// Doubtful input runs, with one warning however often it occurs.
TEST_F(CleanFailure, DoubtfulInputIsWarnedAboutOnce) {
    writeText(dir / "gamut.jsonl", replayFrameAt(1000000, "\"inGamut\": 12, \"outGamut\": 1, ") +
                                       replayFrameAt(1033333, "\"inGamut\": 12, \"outGamut\": 1, ") +
                                       replayFrameAt(1066666, "\"inGamut\": 1, \"outGamut\": 12, "));
    writeText(dir / "backwards.jsonl",
              replayFrameAt(2000000) + replayFrameAt(1000000) + replayFrameAt(3000000) + replayFrameAt(2500000));
    writeText(dir / "twice.jsonl", replayFrameAt(1000000, "\"ratio\": 0.4, ") + replayFrameAt(1033333, "\"scene\": 1, \"scene\": 2, "));
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    } cases[] = {
        {{"preview", "good.png", "--in-gamut", "12", "--out-gamut", "1"}, {"gamut 12 to 1", "unconverted"}},
        {{"preview", "good.png", "--in-gamut", "7", "--out-gamut", "12"}, {"gamut 7 to 12"}},
        {{"curve", "good.png", "--in-gamut", "1", "--out-gamut", "5"}, {"gamut 1 to 5"}},
        {{"replay", "gamut.jsonl"}, {"gamut.jsonl:1:", "gamut 12 to 1"}},
        {{"replay", "backwards.jsonl"}, {"backwards.jsonl:2:", "field 'time'", "1000000 is earlier", "2000000"}},
        {{"replay", "twice.jsonl"}, {"twice.jsonl:1:", "field 'ratio'", "twice", "last value counts"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ProgramRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.rfind("lumivex: warning: ", 0), 0u) << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        for (const auto& m : c.mentions) EXPECT_NE(run.err.find(m), std::string::npos) << m << " in " << run.err;
    }
    // The pairs the engine converts, and equal codes, are not warned about.
    for (const char* pair : {"1 12", "5 12", "5 1", "12 12"}) {
        const std::string in(pair, std::string(pair).find(' ')), out = std::string(pair).substr(in.size() + 1);
        const ProgramRun run = runTool({"curve", "good.png", "--in-gamut", in, "--out-gamut", out}, dir.path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "") << pair;
    }
    // The last of two equal keys counts: the first frame runs at ratio 0.4.
    writeText(dir / "once.jsonl", replayFrameAt(1000000, "\"ratio\": 0.4, "));  // "ratio" given twice here too
    writeText(dir / "plain.jsonl", "{\"time\": 1000000, \"ratio\": 0.4, \"status\": 3, \"histogram\": " + flatCountsJson() + "}\n");
    const auto headroomOfFirst = [&](const char* file) {
        const std::string out = runTool({"replay", file}, dir.path()).out;
        const std::string row = out.substr(out.find('\n') + 1);
        size_t at = 0;
        for (int k = 0; k < 7; ++k) at = row.find(',', at) + 1;
        return row.substr(at, row.find(',', at) - at);
    };
    EXPECT_EQ(headroomOfFirst("twice.jsonl"), headroomOfFirst("plain.jsonl"));
    EXPECT_NE(headroomOfFirst("twice.jsonl"), headroomOfFirst("ok.jsonl"));
}

}  // namespace
}  // namespace lumivex::tool::test
