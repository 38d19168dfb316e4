// video's encoder options: --preset, --crf and --threads reach libx265, read
// back from the settings libx265 writes into the stream (its SEI text, e.g.
// "crf=20.0", "numa-pools=2"); the presets' effects are those of libx265's
// preset table (ultrafast: diamond search "me=0", subme 0; fast: hexagon
// "me=1", subme 2, rd 2; slow: star "me=3", subme 3, rd 4). Bad values fail
// with one line and write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "media/png_io.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

class VideoEncoding : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string ffmpeg = ffmpegForTest();
        if (ffmpeg.empty()) return;
        // Five rows of 64x64 blocks: libx265 runs at most (rows + 1) / 2 frames at once.
        writePngFile(makeTestPicture(64, 320), dir / "a.png");
        const ProgramRun run = runProgram(ffmpeg,
                                          {"-hide_banner", "-loglevel", "error", "-y", "-loop", "1", "-framerate", "30",
                                           "-t", "0.2", "-i", "a.png", "-c:v", "png", "clip.mkv"},
                                          dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    TempDir dir;
};

// The words of libx265's settings text in a file ("name=value" or a bare
// flag), empty when there is none.
std::vector<std::string> x265Settings(const fs::path& path) {
    const std::string bytes = readText(path);
    const size_t start = bytes.find("options: ");
    if (start == std::string::npos) return {};
    const size_t end = bytes.find('\0', start);
    std::istringstream text(bytes.substr(start + 9, end == std::string::npos ? std::string::npos : end - start - 9));
    std::vector<std::string> words;
    for (std::string word; text >> word;) words.push_back(word);
    return words;
}

TEST_F(VideoEncoding, PresetCrfAndThreadsReachTheEncoder) {
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> settings;
    } cases[] = {
        {{}, {"crf=16.0", "me=1", "subme=2", "rd=2"}},  // preset fast, CRF 16
        {{"--crf", "20", "--preset", "ultrafast"}, {"crf=20.0", "me=0", "subme=0"}},
        {{"--preset", "slow", "--crf", "0.5"}, {"crf=0.5", "me=3", "subme=3", "rd=4"}},
        {{"--threads", "2"}, {"numa-pools=2", "crf=16.0"}},
        {{"--threads", "1"}, {"numa-pools=1", "frame-threads=1"}},
        // libx265 encodes frames in parallel, as many as it chooses for its
        // pool (3 for 8 threads), not one at a time.
        {{"--threads", "8"}, {"numa-pools=8", "frame-threads=3"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"video", "clip.mkv", "--out", "o.mp4"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(::testing::PrintToString(c.options));
        const ProgramRun run = runTool(args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> settings = x265Settings(dir / "o.mp4");
        ASSERT_FALSE(settings.empty());
        for (const std::string& s : c.settings)
            EXPECT_TRUE(std::find(settings.begin(), settings.end(), s) != settings.end()) << s;
        fs::remove(dir / "o.mp4");
    }
}

TEST_F(VideoEncoding, BadValuesFailWithOneLineAndWriteNothing) {
    const struct {
        std::vector<std::string> options;
        const char* mentions;
    } cases[] = {
        {{"--crf", "52"}, "--crf"},
        {{"--crf", "-1"}, "--crf"},
        {{"--crf", "nan"}, "--crf"},
        {{"--crf", "fast"}, "--crf"},
        {{"--preset", "quick"}, "--preset"},
        {{"--preset", ""}, "--preset"},
        {{"--threads", "-1"}, "--threads"},
        {{"--threads", "1.5"}, "--threads"},
        {{"--threads", "257"}, "--threads"},
        {{"--codec", "ffv1", "--crf", "10"}, "FFV1"},
        {{"--codec", "ffv1", "--preset", "slow"}, "FFV1"},
    };
    const std::vector<std::string> before = listDirectory(dir.path());
    for (const auto& c : cases) {
        std::vector<std::string> args = {"video", "clip.mkv", "--out", "o.mkv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(::testing::PrintToString(c.options));
        const ProgramRun run = runTool(args, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        EXPECT_EQ(listDirectory(dir.path()), before);
    }
}

}  // namespace
}  // namespace lumivex::tool::test
