// The video command on clips that ffmpeg makes from test pictures in the
// test: frame count and presentation times of the output, the first frame
// exactly as preview makes it (FFV1), and the engine's recalculation,
// immediate frames and smoothing over a hard cut and a freeze.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include <sstream>

#include "media/hdr_rendition.h"
#include "media/png_io.h"
#include "media/side_by_side.h"
#include "media/srgb.h"
#include "testing/decoded_frames.h"
#include "testing/run_tool.h"
#include "testing/svg_reading.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

struct DecodedClip {
    std::string codec;
    std::vector<int64_t> micros;                 // presentation times
    std::vector<std::vector<uint16_t>> frames;   // 16-bit RGB, only when asked
};

// Decodes every frame of a clip's video stream through libavformat.
DecodedClip decodeClip(const fs::path& path, bool keepFrames) {
    DecodedClip clip;
    SwsContext* scale = nullptr;
    forEachDecodedFrame(
        path, [&](const AVStream&, const AVCodec& codec) { clip.codec = codec.name; },
        [&](const AVFrame& frame, AVRational tb) {
            clip.micros.push_back(av_rescale_q(frame.best_effort_timestamp, tb, AVRational{1, 1000000}));
            if (!keepFrames) return;
            scale = sws_getCachedContext(scale, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                         frame.width, frame.height, AV_PIX_FMT_RGB48LE, SWS_POINT, nullptr, nullptr,
                                         nullptr);
            std::vector<uint16_t> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
            uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
            int strides[4] = {frame.width * 6, 0, 0, 0};
            sws_scale(scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
            clip.frames.push_back(std::move(rgb));
        });
    sws_freeContext(scale);
    return clip;
}

// A second test picture, brighter and with a different histogram.
Image otherPicture(uint32_t width, uint32_t height) {
    Image image = makeTestPicture(width, height);
    for (uint16_t& v : image.samples) v = static_cast<uint16_t>(v / 4 + 190);
    return image;
}

class VideoCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ffmpeg = ffmpegForTest();
        if (ffmpeg.empty()) return;
        writePngFile(makeTestPicture(64, 48), dir / "a.png");
        writePngFile(otherPicture(64, 48), dir / "b.png");
        // 1 s of a, then a hard cut to 1 s of b, 30 frames a second, lossless RGB.
        makeClip({"-loop", "1", "-framerate", "30", "-t", "1", "-i", "a.png", "-loop", "1", "-framerate", "30", "-t",
                  "1", "-i", "b.png", "-filter_complex", "[0][1]concat=n=2:v=1,format=rgb24", "-c:v", "png",
                  "cut.mkv"});
        // 1 s of a with a one-second freeze after frame 15: a gap in the times.
        makeClip({"-loop", "1", "-framerate", "30", "-t", "1", "-i", "a.png", "-vf",
                  "setpts=PTS+gte(N\\,16)/TB,format=rgb24", "-fps_mode", "passthrough", "-c:v", "png", "freeze.mkv"});
    }
    // white.mkv, half a second of the test picture with a white patch (code
    // 255) at x 32..63, y 16..47: a 32 x 32 block on the coding grid.
    Image makeWhitePatchClip() {
        Image chart = makeTestPicture(64, 48);
        for (uint32_t y = 16; y < 48; ++y)
            for (uint32_t x = 32; x < 64; ++x)
                for (int c = 0; c < 3; ++c) chart.at(x, y, c) = 255;
        writePngFile(chart, dir / "w.png");
        makeClip({"-loop", "1", "-framerate", "30", "-t", "0.5", "-i", "w.png", "-vf", "format=rgb24", "-c:v", "png",
                  "white.mkv"});
        return chart;
    }
    void makeClip(std::vector<std::string> args) {
        args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
        const ProgramRun run = runProgram(ffmpeg, args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    TempDir dir;
    std::string ffmpeg;
};

TEST_F(VideoCommand, KeepsEveryFrameAndItsTimeAndTheFirstFrameIsThePreview) {
    const DecodedClip input = decodeClip(dir / "cut.mkv", false);
    ASSERT_EQ(input.micros.size(), 60u);
    for (const char* codec : {"ffv1", "hevc"}) {
        SCOPED_TRACE(codec);
        const std::string out = std::string("out-") + codec + (codec == std::string("ffv1") ? ".mkv" : ".mp4");
        const ProgramRun run = runTool({"video", "cut.mkv", "--out", out, "--codec", codec}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const DecodedClip output = decodeClip(dir / out, codec == std::string("ffv1"));
        EXPECT_EQ(output.codec, codec);
        EXPECT_EQ(output.micros, input.micros);
        if (codec == std::string("ffv1")) {
            // The first frame: fresh context, frame time 1 s, as preview runs it.
            const ProgramRun preview = runTool({"preview", "a.png", "--status", "3"}, dir.path());
            ASSERT_EQ(preview.exitCode, 0) << preview.err;
            ASSERT_FALSE(output.frames.empty());
            EXPECT_EQ(output.frames[0], readPng(dir / "a.preview.png").samples);
        }
    }
    EXPECT_EQ(listDirectory(dir.path()),
              (std::vector<std::string>{"a.cube", "a.png", "a.preview.png", "a.side-by-side.png", "b.png", "cut.mkv",
                                        "freeze.mkv", "out-ffv1.mkv", "out-hevc.mp4"}));
}

// Status 3: the engine recalculates every 30th frame in video mode and
// every fifth in camera preview (the cut at frame 30 falls on one in both),
// only the first frame is immediate, and after the cut the LUT moves 20% of
// the way to the new table each frame, so its change shrinks by about 0.8 a
// frame. After a freeze the next frame is immediate.
TEST_F(VideoCommand, TheCsvFollowsTheEnginesRules) {
    std::vector<int> everyFifth;
    for (int k = 0; k < 60; k += 5) everyFifth.push_back(k);
    const struct {
        std::vector<std::string> options;
        std::vector<int> recalculated;
    } cases[] = {
        {{"--mode", "video", "--ratio", "0.25"}, {0, 30}},
        {{"--mode", "camera", "--ratio", "0.3"}, everyFifth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[1]);
        std::vector<std::string> args = {"video", "cut.mkv", "--out", "o.mkv", "--codec", "ffv1", "--csv", "cut.csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun cut = runTool(args, dir.path());
        ASSERT_EQ(cut.exitCode, 0) << cut.err;
        const auto rows = csvRows(readText(dir / "cut.csv"));
        ASSERT_EQ(rows.size(), 61u);
        std::vector<int> recalculated, immediate;
        std::vector<double> change;
        for (size_t k = 1; k < rows.size(); ++k) {
            if (rows[k][4] == "1") recalculated.push_back(static_cast<int>(k - 1));
            if (rows[k][5] == "1") immediate.push_back(static_cast<int>(k - 1));
            change.push_back(std::stod(rows[k][9]));
        }
        EXPECT_EQ(recalculated, c.recalculated);
        EXPECT_EQ(immediate, std::vector<int>{0});
        for (int k = 1; k < 30; ++k) EXPECT_EQ(change[static_cast<size_t>(k)], 0) << k;  // the same picture
        ASSERT_GT(change[30], 1.0) << "the cut does not move the LUT";
        // The frame of the recalculation takes two steps of 20% (the new
        // table's, then the frame's), 0.36 of the way; the next takes 20% of
        // the remaining 0.64, so 0.128 / 0.36 of the change before; every
        // further frame 0.8 of the one before (a little less, as codes are
        // truncated), until the next recalculation.
        EXPECT_NEAR(change[31] / change[30], 0.128 / 0.36, 0.03);
        const int next = c.recalculated.size() > 7 ? 35 : 60;
        int decaying = 0;
        for (int k = 31; k + 1 < next && change[static_cast<size_t>(k)] > 0.1; ++k, ++decaying)
            EXPECT_NEAR(change[static_cast<size_t>(k) + 1] / change[static_cast<size_t>(k)], 0.76, 0.06) << k;
        EXPECT_GE(decaying, 3);
    }

    const ProgramRun freeze =
        runTool({"video", "freeze.mkv", "--out", "f.mkv", "--codec", "ffv1", "--mode", "camera", "--csv", "f.csv"},
                dir.path());
    ASSERT_EQ(freeze.exitCode, 0) << freeze.err;
    const auto frozen = csvRows(readText(dir / "f.csv"));
    ASSERT_EQ(frozen.size(), 31u);
    std::vector<int> immediateAfterFreeze;
    for (size_t k = 1; k < frozen.size(); ++k)
        if (frozen[k][5] == "1") immediateAfterFreeze.push_back(static_cast<int>(k - 1));
    EXPECT_EQ(immediateAfterFreeze, (std::vector<int>{0, 16}));
    // The gap in microseconds: Matroska keeps times in milliseconds.
    EXPECT_EQ(std::stoll(frozen[17][2]) - std::stoll(frozen[16][2]), 1033000);
}

// The side-by-side clip holds, frame by frame, what preview's side-by-side
// picture holds for the frame (8-bit codes, here in 16 bits as v x 257),
// the two label boxes at the top left of each half included: black boxes
// with white text, "SDR" and "engine, ratio 0.3"; the plot marks the frames
// the CSV lists as recalculated and immediate.
TEST_F(VideoCommand, SideBySideAndPlot) {
    const ProgramRun run = runTool({"video", "cut.mkv", "--out", "o.mkv", "--codec", "ffv1", "--side-by-side", "s.mkv",
                                    "--csv", "c.csv", "--plot", "p.svg", "--mode", "camera", "--ratio", "0.3"},
                                   dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProgramRun preview =
        runTool({"preview", "a.png", "--mode", "camera", "--ratio", "0.3", "--status", "3"}, dir.path());
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    const DecodedClip side = decodeClip(dir / "s.mkv", true);
    ASSERT_EQ(side.frames.size(), 60u);
    const Image expected = readPng(dir / "a.side-by-side.png");
    ASSERT_EQ(side.frames[0].size(), expected.samples.size());
    const uint32_t scale = labelScale(64), rightHalf = 64 + sideBySideGap(64);
    const LabelBox boxes[] = {labelBox("SDR", 0, 64, 48, scale),
                              labelBox("engine, ratio 0.3", rightHalf, 64, 48, scale)};
    size_t differing = 0, labelWhite[2] = {}, neitherBlackNorWhite = 0;
    for (uint32_t y = 0; y < expected.height; ++y)
        for (uint32_t x = 0; x < expected.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint16_t got = side.frames[0][(static_cast<size_t>(y) * expected.width + x) * 3 + c];
                differing += got != expected.at(x, y, c) * 257;
                for (int b = 0; b < 2; ++b)
                    if (boxes[b].contains(x, y)) {
                        labelWhite[b] += got == 65535;
                        neitherBlackNorWhite += got != 0 && got != 65535;
                    }
            }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(neitherBlackNorWhite, 0u);
    for (int b = 0; b < 2; ++b) {
        EXPECT_GT(boxes[b].right - boxes[b].left, 3 * 6 * scale) << b;
        EXPECT_GT(labelWhite[b], 3 * 7u) << b;  // at least a stroke per glyph of "SDR"
    }

    const auto rows = csvRows(readText(dir / "c.csv"));
    std::vector<std::string> recalculated, immediate;
    for (size_t k = 1; k < rows.size(); ++k) {
        if (rows[k][4] == "1") recalculated.push_back(rows[k][0]);
        if (rows[k][5] == "1") immediate.push_back(rows[k][0]);
    }
    const std::string svg = readText(dir / "p.svg");
    const auto marks = [&](const std::string& group) {
        const size_t start = svg.find("<g id=\"" + group + "\"");
        const std::string inside = svg.substr(start, svg.find("</g>", start) - start);
        std::vector<std::string> frames;
        const std::regex mark("data-frame=\"([0-9]+)\"");
        for (auto it = std::sregex_iterator(inside.begin(), inside.end(), mark); it != std::sregex_iterator(); ++it)
            frames.push_back((*it)[1]);
        return frames;
    };
    EXPECT_EQ(marks("recalculated"), recalculated);
    EXPECT_EQ(marks("immediate"), immediate);
    EXPECT_FALSE(svgElement(svg, "ramp")) << "camera mode has no video ramp";
}

// A ratio track changes the brightness ratio from its time on: the headroom
// changes at frame 15 (0.5 s), and the engine recalculates there.
TEST_F(VideoCommand, ARatioTrackDrivesTheSettings) {
    writeText(dir / "track.jsonl", "{\"time\": 0, \"ratio\": 0.5}\n\n{\"time\": 500000, \"ratio\": 0.3, \"scene\": 2}\n");
    const ProgramRun run =
        runTool({"video", "cut.mkv", "--out", "o.mkv", "--codec", "ffv1", "--csv", "c.csv", "--ratio-track", "track.jsonl",
                 "--plot", "p.svg"},
                dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto rows = csvRows(readText(dir / "c.csv"));
    std::vector<int> recalculated;
    for (size_t k = 1; k < rows.size(); ++k)
        if (rows[k][4] == "1") recalculated.push_back(static_cast<int>(k - 1));
    EXPECT_EQ(recalculated, (std::vector<int>{0, 15, 45}));  // the counter restarts at 15
    EXPECT_EQ(rows[15][7], rows[1][7]);                    // frame 14: the first ratio's headroom
    EXPECT_GT(std::stod(rows[16][7]), std::stod(rows[15][7]));
    // The plot marks the change at frame 15, at 0.5 s on its time axis.
    const std::string svg = readText(dir / "p.svg");
    const auto changes = svgGroupElements(svg, "ratioChanges", "line");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(svgAttribute(changes[0], "data-frame"), "15");
    EXPECT_EQ(svgAttribute(changes[0], "data-ratio"), "0.3");
    EXPECT_NEAR(std::stod(svgAttribute(changes[0], "x1")), svgTimeAxis(svg).at(0.5), 0.02);

    const struct {
        const char* text;
        const char* mentions;
    } bad[] = {
        {"{\"time\": 0, \"ratio\": \"x\"}\n", "track.jsonl:1: field 'ratio'"},
        {"{\"time\": 0}\n{\"time\": 10, \"colour\": 1}\n", "track.jsonl:2: field 'colour': unknown field"},
        {"{\"time\": 10}\n{\"time\": 5}\n", "track.jsonl:2: field 'time'"},
        {"{\"ratio\": 0.3}\n", "track.jsonl:1: field 'time'"},
        {"{\"time\": 900000, \"status\": 300}\n", "track.jsonl:1: field 'status'"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        writeText(dir / "track.jsonl", b.text);
        const ProgramRun failed = runTool(
            {"video", "cut.mkv", "--out", "bad.mkv", "--codec", "ffv1", "--ratio-track", "track.jsonl"}, dir.path());
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_NE(failed.err.find(b.mentions), std::string::npos) << failed.err;
        EXPECT_FALSE(fs::exists(dir / "bad.mkv"));
    }
}

// Read from a FIFO that stalls half-way, the run is interrupted with its
// outputs staged: SIGINT removes them and ends it with 130.
TEST_F(VideoCommand, AnInterruptLeavesNoPartialClip) {
    TempDir work, capture;
    const fs::path fifo = work / "clip.mkv";
    ASSERT_EQ(::mkfifo(fifo.string().c_str(), 0600), 0);
    const StartedTool tool = startTool({"video", "clip.mkv", "--out", "o.mp4", "--side-by-side", "s.mp4", "--csv", "c.csv"},
                                       work.path(), capture.path());
    const std::string clip = readText(dir / "cut.mkv");
    std::ofstream feed(fifo, std::ios::binary);
    feed.write(clip.data(), static_cast<std::streamsize>(clip.size() / 2));
    feed.flush();
    bool staged = false;
    for (int k = 0; k < 4000 && !staged; ++k) {
        staged = listDirectory(work.path()).size() == 4;  // the FIFO and three temporary files
        if (!staged) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(staged) << "outputs were not staged";
    ASSERT_EQ(::kill(tool.pid, SIGINT), 0);
    const ProgramRun run = waitForTool(tool);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_EQ(listDirectory(work.path()), std::vector<std::string>{"clip.mkv"});
}

// A disk that fills up while the clips are written: the files are held to
// a size limit, so that a write fails the way it fails on a full disk,
// half-way through the frames (FFV1 in Matroska), in the index the MP4
// muxer writes at the end, or in the side-by-side clip only. Each run ends
// with one line naming the file, status 1 and nothing left behind.
TEST_F(VideoCommand, AFullDiskLeavesNoPartialClip) {
    const auto sizeOf = [&](const std::vector<std::string>& args, const std::string& file) -> uintmax_t {
        const ProgramRun run = runTool(args, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const uintmax_t size = fs::file_size(dir / file);
        fs::remove(dir / file);
        return size;
    };
    const std::vector<std::string> ffv1 = {"video", "cut.mkv", "--out", "o.mkv", "--codec", "ffv1", "--csv", "o.csv"};
    const std::vector<std::string> hevc = {"video", "cut.mkv", "--out", "o.mp4"};
    const std::vector<std::string> side = {"video", "cut.mkv", "--out", "o.mkv", "--codec", "ffv1", "--side-by-side",
                                           "s.mkv"};
    const uintmax_t ffv1Size = sizeOf(ffv1, "o.mkv");
    fs::remove(dir / "o.csv");
    const uintmax_t hevcSize = sizeOf(hevc, "o.mp4");
    const uintmax_t sideSize = sizeOf(side, "s.mkv");
    fs::remove(dir / "o.mkv");
    ASSERT_GT(sideSize, ffv1Size + 8192);  // the side-by-side clip is more than twice as wide
    const struct {
        std::vector<std::string> args;
        uintmax_t limit;
        std::string failing;
    } cases[] = {
        {ffv1, ffv1Size / 2, "o.mkv"},
        {hevc, hevcSize - 64, "o.mp4"},
        {side, ffv1Size + 4096, "s.mkv"},
    };
    const std::vector<std::string> before = listDirectory(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing + " limited to " + std::to_string(c.limit) + " bytes");
        const ProgramRun run = runToolWithFileSizeLimit(c.args, dir.path(), c.limit);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("lumivex: error: " + c.failing + ": cannot write", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
        EXPECT_EQ(listDirectory(dir.path()), before);
    }
}

// On a terminal the run draws a progress bar on standard error once it has
// run for a second: frames done of the clip's 60, frames per second and the
// time left, and clears it at the end. Read from a FIFO that stalls for over
// a second half-way, the run lasts long enough to draw; with standard output
// or standard error not a terminal, it draws nothing.
TEST_F(VideoCommand, AProgressBarOnATerminalOnly) {
    const std::string clip = readText(dir / "cut.mkv");
    const std::string wrote = "wrote o.mkv (60 frames, 64x48)";
    const struct {
        bool stdoutToFile, stderrToFile;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("stdout ") + (c.stdoutToFile ? "file" : "terminal") + ", stderr " +
                     (c.stderrToFile ? "file" : "terminal"));
        TempDir work, capture;
        const fs::path fifo = work / "clip.mkv";
        ASSERT_EQ(::mkfifo(fifo.string().c_str(), 0600), 0);
        TerminalTool tool = startToolOnTerminal({"video", "clip.mkv", "--out", "o.mkv", "--codec", "ffv1"},
                                                work.path(), capture.path(), c.stdoutToFile, c.stderrToFile);
        {
            std::ofstream feed(fifo, std::ios::binary);
            feed.write(clip.data(), static_cast<std::streamsize>(clip.size() / 2));
            feed.flush();
            bool staged = false;  // the progress bar's clock starts when the output is staged
            for (int k = 0; k < 4000 && !staged; ++k) {
                staged = listDirectory(work.path()).size() == 2;
                if (!staged) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(staged) << "the output was not staged";
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            feed.write(clip.data() + clip.size() / 2, static_cast<std::streamsize>(clip.size() - clip.size() / 2));
        }
        const ProgramRun run = waitForToolOnTerminal(tool);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        if (c.stdoutToFile) {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, wrote + "\n");
            continue;
        }
        if (c.stderrToFile) {
            EXPECT_EQ(run.out, wrote + "\r\n");  // the terminal turns \n into \r\n
            EXPECT_EQ(run.err, "");
            continue;
        }
        // "\rBAR\rBAR...\r<blanks>\rwrote ...\r\n"
        const std::string end = "\r" + wrote + "\r\n";
        ASSERT_GE(run.out.size(), end.size()) << run.out;
        ASSERT_EQ(run.out.substr(run.out.size() - end.size()), end) << run.out;
        std::vector<std::string> drawn;
        std::istringstream lines(run.out.substr(0, run.out.size() - end.size()));
        for (std::string line; std::getline(lines, line, '\r');)
            if (!line.empty()) drawn.push_back(line);
        ASSERT_GE(drawn.size(), 2u) << run.out;
        const std::string blank = drawn.back();
        drawn.pop_back();
        const std::regex bar(R"(video \[(#*)( *)\] ([0-9]+)% ([0-9]+)/60 frames, ([0-9]+\.[0-9]) fps, ([0-9]+) s left *)");
        for (const std::string& line : drawn) {
            SCOPED_TRACE(line);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, bar));
            const int filled = static_cast<int>(m[1].length()), done = std::stoi(m[4]);
            EXPECT_EQ(filled + m[2].length(), 30);
            EXPECT_GE(done, 1);
            EXPECT_LE(done, 60);
            EXPECT_EQ(filled, done * 30 / 60);
            EXPECT_EQ(std::stoi(m[3]), done * 100 / 60);
            // Drawn after a second at the soonest, so at most `done` a second.
            const double fps = std::stod(m[5]);
            EXPECT_GT(fps, 0);
            EXPECT_LE(fps, done + 0.05);
            // The time left is (60 - done) / rate rounded, the rate being
            // within 0.05 of the one shown.
            const double left = std::stod(m[6]);
            EXPECT_GE(left, (60 - done) / (fps + 0.05) - 0.5);
            if (fps > 0.05) {
                EXPECT_LE(left, (60 - done) / (fps - 0.05) + 0.5);
            }
            EXPECT_LE(line.size(), blank.size());
        }
        EXPECT_EQ(blank, std::string(blank.size(), ' '));
    }
}

TEST_F(VideoCommand, BadClipsFailCleanly) {
    writeText(dir / "text.mkv", "not a clip");
    makeClip({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "pcm_s16le", "sound.mkv"});
    writePngFile(makeTestPicture(63, 47), dir / "odd.png");
    const std::string good = readText(dir / "cut.mkv");
    // A third of the clip, whose Matroska header states 2 s (60 frames of
    // 1/30 s); a QuickTime file with its index in front, cut
    // in its frames.
    writeText(dir / "truncated.mkv", good.substr(0, good.size() / 3));
    makeClip({"-i", "cut.mkv", "-c:v", "png", "-movflags", "+faststart", "whole.mov"});
    const std::string mov = readText(dir / "whole.mov");
    fs::remove(dir / "whole.mov");
    writeText(dir / "truncated.mov", mov.substr(0, mov.size() * 2 / 3));
    // Raw frames in pixel formats that the colour conversion cannot read,
    // copied into NUT as they are: 12 and 4 bits a pixel, three frames.
    writeText(dir / "y411.raw", std::string(64 * 48 * 3 / 2 * 3, '\x80'));
    writeText(dir / "bgr4.raw", std::string(64 * 48 / 2 * 3, '\x35'));
    for (const char* format : {"uyyvyy411", "bgr4"}) {
        const std::string raw = format == std::string("bgr4") ? "bgr4.raw" : "y411.raw";
        makeClip({"-f", "rawvideo", "-pixel_format", format, "-video_size", "64x48", "-framerate", "30", "-i", raw,
                  "-c:v", "copy", std::string(format) + ".nut"});
        fs::remove(dir / raw);
    }
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    } cases[] = {
        {{"video", "text.mkv", "--out", "o.mp4"}, {"text.mkv", "cannot"}},
        {{"video", "sound.mkv", "--out", "o.mp4"}, {"sound.mkv", "no video stream"}},
        {{"video", "truncated.mkv", "--out", "o.mkv", "--codec", "ffv1", "--csv", "o.csv"},
         {"truncated.mkv", "truncated", "of its 2.000 s"}},
        {{"video", "truncated.mov", "--out", "o.mp4", "--side-by-side", "s.mp4"}, {"truncated.mov", "corrupt clip"}},
        {{"video", "uyyvyy411.nut", "--out", "o.mp4", "--csv", "o.csv"},
         {"uyyvyy411.nut", "unsupported pixel format uyyvyy411"}},
        {{"video", "bgr4.nut", "--out", "o.mkv", "--codec", "ffv1"}, {"bgr4.nut", "unsupported pixel format bgr4"}},
        {{"video", "odd.png", "--out", "o.mp4"}, {"odd.png", "even width and height", "63x47"}},
        {{"video", "odd.png", "--out", "o.mkv", "--codec", "ffv1"}, {}},  // FFV1 takes any size
        {{"video", "a.png", "--out", "o.mkv", "--codec", "ffv1", "--in-gamut", "1"}, {}},  // a picture is a clip of one frame
        {{"video", "cut.mkv", "--out", "o.avi"}, {"--out", ".mp4, .mkv, .mov or .nut"}},
        {{"video", "cut.mkv", "--out", "o.mp4", "--codec", "ffv1"}, {"--out", "Matroska"}},
        {{"video", "cut.mkv", "--out", "o.mkv", "--csv", "o.mkv"}, {"--csv", "--out"}},
        {{"video", "cut.mkv", "--out", "nodir/o.mkv"}, {"nodir/o.mkv"}},
    };
    const std::vector<std::string> before = listDirectory(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[3]);
        const ProgramRun run = runTool(c.args, dir.path());
        if (c.mentions.empty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            fs::remove(dir / "o.mkv");
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        for (const auto& m : c.mentions) EXPECT_NE(run.err.find(m), std::string::npos) << m << " in " << run.err;
        EXPECT_EQ(listDirectory(dir.path()), before);
    }
}

// The stream's colour tags, read back through libavformat: the primaries of
// the colours the LUT's output holds (the output gamut's where the engine
// converts the pair or the two are one, the input gamut's where it passes
// the colours through) and the sRGB transfer, BT.709 YUV in limited range
// for HEVC and RGB in full range for FFV1; the side-by-side is BT.709.
TEST_F(VideoCommand, TheClipsAreTaggedWithTheOutputGamutAndTheSrgbTransfer) {
    const struct {
        const char* codec;
        const char* inGamut;
        const char* outGamut;
        AVColorPrimaries primaries;
        AVColorSpace matrix;
        AVColorRange range;
    } cases[] = {
        {"hevc", "1", "1", AVCOL_PRI_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
        {"hevc", "5", "5", AVCOL_PRI_SMPTE170M, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
        {"hevc", "1", "12", AVCOL_PRI_SMPTE432, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
        {"hevc", "5", "1", AVCOL_PRI_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
        // Pairs the engine does not convert: the input's colours.
        {"hevc", "1", "5", AVCOL_PRI_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
        {"hevc", "12", "1", AVCOL_PRI_SMPTE432, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
        {"ffv1", "1", "1", AVCOL_PRI_BT709, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG},
        {"ffv1", "1", "12", AVCOL_PRI_SMPTE432, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG},
        {"ffv1", "12", "5", AVCOL_PRI_SMPTE432, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " --in-gamut " + c.inGamut + " --out-gamut " + c.outGamut);
        const std::string ext = std::string(c.codec) == "ffv1" ? ".mkv" : ".mp4";
        const ProgramRun run = runTool({"video", "cut.mkv", "--out", std::string("t") + ext, "--codec", c.codec,
                                        "--side-by-side", std::string("s") + ext, "--in-gamut", c.inGamut,
                                        "--out-gamut", c.outGamut},
                                       dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const char* name : {"t", "s"}) {
            AVFormatContext* format = nullptr;
            ASSERT_EQ(avformat_open_input(&format, (dir / (name + ext)).string().c_str(), nullptr, nullptr), 0);
            ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
            const AVCodecParameters* p = format->streams[0]->codecpar;
            EXPECT_EQ(p->color_primaries, std::string(name) == "t" ? c.primaries : AVCOL_PRI_BT709) << name;
            EXPECT_EQ(p->color_trc, AVCOL_TRC_IEC61966_2_1) << name;
            EXPECT_EQ(p->color_space, c.matrix) << name;
            EXPECT_EQ(p->color_range, c.range) << name;
            avformat_close_input(&format);
        }
    }
}


// An HEVC clip decoded back: its tags, its stream and frame side data, and
// the mean luma (10-bit, limited range) over a box of every frame.
struct HdrClip {
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    bool streamDisplay = false, streamLight = false, frameDisplay = false, frameLight = false;
    AVMasteringDisplayMetadata display{};
    AVContentLightMetadata light{}, frameLightLevel{};
    std::vector<double> luma;
};

struct Box {
    uint32_t x0, y0, x1, y1;  // half-open
};

HdrClip decodeHdrClip(const fs::path& path, Box box) {
    HdrClip clip;
    forEachDecodedFrame(
        path,
        [&](const AVStream& stream, const AVCodec&) {
            if (const uint8_t* d = av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr)) {
                clip.streamDisplay = true;
                clip.display = *reinterpret_cast<const AVMasteringDisplayMetadata*>(d);
            }
            if (const uint8_t* d = av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr)) {
                clip.streamLight = true;
                clip.light = *reinterpret_cast<const AVContentLightMetadata*>(d);
            }
        },
        [&](const AVFrame& frame, AVRational) {
            clip.primaries = frame.color_primaries;
            clip.transfer = frame.color_trc;
            clip.matrix = frame.colorspace;
            clip.range = frame.color_range;
            clip.format = static_cast<AVPixelFormat>(frame.format);
            if (const AVFrameSideData* d = av_frame_get_side_data(&frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA))
                clip.frameDisplay = d->size >= sizeof(AVMasteringDisplayMetadata);
            if (const AVFrameSideData* d = av_frame_get_side_data(&frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
                clip.frameLight = true;
                clip.frameLightLevel = *reinterpret_cast<const AVContentLightMetadata*>(d->data);
            }
            double sum = 0;
            for (uint32_t y = box.y0; y < box.y1; ++y) {
                const uint16_t* row =
                    reinterpret_cast<const uint16_t*>(frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0]);
                for (uint32_t x = box.x0; x < box.x1; ++x) sum += row[x];
            }
            clip.luma.push_back(sum / ((box.x1 - box.x0) * (box.y1 - box.y0)));
        });
    return clip;
}

// A clip with a white patch (code 255) through the LUT, at two ratios; the
// FFV1 run of the same settings gives the LUT code c the patch received in
// each frame. The HDR HEVC decodes back tagged BT.2020 / PQ or HLG / BT.2020
// NCL / limited range, with the mastering display and light levels as
// written (stream and frame side data), and the patch's luma equals the
// transfer of srgbToLinear(c / 1023) x W / r within one code; the SDR HEVC's
// luma equals c itself in limited range, within one code. (White stays
// neutral, so its luma is its R'G'B' signal: Y = 64 + 876 E.) The patch is
// a 32 x 32 block on the coding grid and its luma the mean of its inner
// 16 x 16 pixels: a smaller patch straddling blocks picks up more than a
// code of the encoder's own error, from its edges.
TEST_F(VideoCommand, TheHevcClipsCarryTheWhitePatchAndTheHdrClipItsTagsAndLightLevels) {
    makeWhitePatchClip();
    const double white = 203;
    for (const char* ratioText : {"0.5", "0.25"}) {
        SCOPED_TRACE(std::string("ratio ") + ratioText);
        const double ratio = std::stod(ratioText);
        const std::vector<std::string> settings = {"--ratio", ratioText, "--out-gamut", "12"};
        std::vector<std::string> ffv1 = {"video", "white.mkv", "--out", "codes.mkv", "--codec", "ffv1"};
        ffv1.insert(ffv1.end(), settings.begin(), settings.end());
        ASSERT_EQ(runTool(ffv1, dir.path()).exitCode, 0);
        const DecodedClip codes = decodeClip(dir / "codes.mkv", true);
        ASSERT_FALSE(codes.frames.empty());
        for (const char* transfer : {"sdr", "pq", "hlg"}) {
            SCOPED_TRACE(transfer);
            const bool sdr = std::string(transfer) == "sdr", pq = std::string(transfer) == "pq";
            std::vector<std::string> args = {"video", "white.mkv", "--out", "h.mp4"};
            if (!sdr) args.insert(args.end(), {"--hdr", transfer});
            args.insert(args.end(), settings.begin(), settings.end());
            const ProgramRun run = runTool(args, dir.path());
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const HdrClip clip = decodeHdrClip(dir / "h.mp4", Box{40, 24, 56, 40});
            EXPECT_EQ(clip.primaries, sdr ? AVCOL_PRI_SMPTE432 : AVCOL_PRI_BT2020);
            EXPECT_EQ(clip.transfer,
                      sdr ? AVCOL_TRC_IEC61966_2_1 : pq ? AVCOL_TRC_SMPTE2084 : AVCOL_TRC_ARIB_STD_B67);
            EXPECT_EQ(clip.matrix, sdr ? AVCOL_SPC_BT709 : AVCOL_SPC_BT2020_NCL);
            EXPECT_EQ(clip.range, AVCOL_RANGE_MPEG);
            EXPECT_EQ(clip.format, AV_PIX_FMT_YUV420P10LE);
            ASSERT_EQ(clip.luma.size(), codes.frames.size());
            unsigned brightestCode = 0;
            for (size_t i = 0; i < codes.frames.size(); ++i) {
                const size_t at = (static_cast<size_t>(32) * 64 + 48) * 3;
                const double code = codes.frames[i][at] * 1023.0 / 65535;
                EXPECT_EQ(codes.frames[i][at], codes.frames[i][at + 1]);
                const double nits = srgbToLinear(code / 1023) * white / ratio;
                const double signal = sdr  ? code / 1023
                                      : pq ? pqFromNits(nits)
                                           : hlgFromNits({nits, nits, nits})[0];
                EXPECT_NEAR(clip.luma[i], 64 + 876 * signal, 1.0) << "frame " << i;
                const double decodedSignal = (clip.luma[i] - 64) / 876.0;
                const double decoded = sdr  ? srgbToLinear(decodedSignal) * white / ratio
                                       : pq ? nitsFromPq(decodedSignal)
                                            : nitsFromHlg({decodedSignal, decodedSignal, decodedSignal})[0];
                if (i + 1 == codes.frames.size())
                    std::printf("white patch, %s, ratio %g: code %.0f, expected %.2f cd/m^2, luma %.2f, decoded %.2f "
                                "(%.2f cd/m^2)\n",
                                transfer, ratio, code, nits, 64 + 876 * signal, clip.luma[i], decoded);
                brightestCode = std::max(brightestCode, static_cast<unsigned>(codes.frames[i][at]));
            }
            if (sdr) continue;
            ASSERT_TRUE(clip.streamDisplay);
            ASSERT_TRUE(clip.streamLight);
            EXPECT_TRUE(clip.frameDisplay);
            ASSERT_TRUE(clip.frameLight);
            // P3 primaries, D65, peak W / r, floor 0.0001 cd/m^2.
            EXPECT_NEAR(av_q2d(clip.display.display_primaries[0][0]), 0.680, 1e-4);
            EXPECT_NEAR(av_q2d(clip.display.display_primaries[1][1]), 0.690, 1e-4);
            EXPECT_NEAR(av_q2d(clip.display.display_primaries[2][0]), 0.150, 1e-4);
            EXPECT_NEAR(av_q2d(clip.display.white_point[0]), 0.3127, 1e-4);
            EXPECT_NEAR(av_q2d(clip.display.white_point[1]), 0.3290, 1e-4);
            EXPECT_NEAR(av_q2d(clip.display.max_luminance), white / ratio, 0.01);
            EXPECT_NEAR(av_q2d(clip.display.min_luminance), 0.0001, 1e-6);
            EXPECT_EQ(clip.frameLightLevel.MaxCLL, clip.light.MaxCLL);
            EXPECT_EQ(clip.frameLightLevel.MaxFALL, clip.light.MaxFALL);
            // The white patch is the brightest part of the chart: MaxCLL is
            // its light (P3 white is BT.2020 white), within a cd/m^2.
            EXPECT_NEAR(clip.light.MaxCLL, srgbToLinear(brightestCode / 65535.0) * white / ratio, 1.0);
            EXPECT_GT(clip.light.MaxFALL, 0u);
            EXPECT_LT(clip.light.MaxFALL, clip.light.MaxCLL);
        }
    }
}

// The HDR side-by-side's left half is the input on an SDR display: its
// luma, away from the label, is that of the input's light (sRGB decoded, x W,
// through BT.2087's BT.709 to BT.2020 matrix, PQ) within the encoder's
// error (exact to half a code when the encoder is lossless), and the white
// patch reaches W (PQ 0.58069) within one code. Each
// half carries its label: a black box with white (W) text.
TEST_F(VideoCommand, TheHdrSideBySideShowsTheSdrDisplayOnTheLeftAndLabelsBothHalves) {
    const Image chart = makeWhitePatchClip();
    const ProgramRun run = runTool({"video", "white.mkv", "--out", "h.mp4", "--hdr", "--side-by-side", "s.mp4",
                                    "--ratio", "0.5"},
                                   dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const uint32_t width = 64, height = 48, sideWidth = 2 * width + sideBySideGap(width);
    std::vector<uint16_t> luma;
    forEachDecodedFrame(
        dir / "s.mp4", [](const AVStream&, const AVCodec&) {},
        [&](const AVFrame& frame, AVRational) {
            if (!luma.empty()) return;
            ASSERT_EQ(frame.width, static_cast<int>(sideWidth));
            ASSERT_EQ(frame.format, AV_PIX_FMT_YUV420P10LE);
            for (int y = 0; y < frame.height; ++y) {
                const auto* row = reinterpret_cast<const uint16_t*>(frame.data[0] + y * frame.linesize[0]);
                luma.insert(luma.end(), row, row + frame.width);
            }
        });
    ASSERT_EQ(luma.size(), static_cast<size_t>(sideWidth) * height);
    const auto at = [&](uint32_t x, uint32_t y) { return static_cast<double>(luma[y * sideWidth + x]); };

    double patch = 0;
    for (uint32_t y = 24; y < 40; ++y)
        for (uint32_t x = 40; x < 56; ++x) patch += at(x, y) / 256;
    EXPECT_NEAR(patch, 64 + 876 * 0.58069, 1.0);

    const double toBt2020[3][3] = {{0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
    const uint32_t scale = labelScale(width);
    const LabelBox left = labelBox("SDR display 203 nits", 0, width, height, scale);
    const LabelBox right = labelBox("raised panel 406 nits", width + sideBySideGap(width), width, height, scale);
    double sumError = 0, bias = 0, largestError = 0, largestInBox = 0;
    size_t outside = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            double signal[3];
            for (int c = 0; c < 3; ++c) {
                double nits = 0;
                for (int k = 0; k < 3; ++k) nits += toBt2020[c][k] * srgbToLinear(chart.at(x, y, k) / 255.0) * 203;
                signal[c] = pqFromNits(nits);
            }
            const double expected = 64 + 876 * (0.2627 * signal[0] + 0.6780 * signal[1] + 0.0593 * signal[2]);
            const double error = std::fabs(at(x, y) - expected);
            if (left.contains(x, y)) {
                largestInBox = std::max(largestInBox, error);
                continue;
            }
            sumError += error;
            bias += at(x, y) - expected;
            largestError = std::max(largestError, error);
            ++outside;
        }
    // The encoder's error at the chart's sharp edges reaches about 16 codes
    // and averages 1.6 codes, with no bias; a 0.4% gain shows as a bias of
    // 1.7 codes.
    EXPECT_NEAR(bias / outside, 0.0, 0.5);
    EXPECT_LT(sumError / outside, 2.0);
    EXPECT_LT(largestError, 24.0);
    EXPECT_GT(largestInBox, 100.0);  // the label is there
    // Both boxes hold black (Y 64) and the text at W.
    for (const LabelBox& box : {left, right}) {
        size_t black = 0, text = 0;
        for (uint32_t y = box.top; y < box.bottom; ++y)
            for (uint32_t x = box.left; x < box.right; ++x) {
                black += std::fabs(at(x, y) - 64) < 8;
                text += std::fabs(at(x, y) - (64 + 876 * 0.58069)) < 8;
            }
        // Of the 576 pixels of each box, about 420 black and 140 text; the
        // chart there alone has about 50 of each.
        EXPECT_GT(black, 300u) << box.left;
        EXPECT_GT(text, 100u) << box.left;
    }
}

// The light of each frame of an HDR HEVC clip as decoded: 10-bit limited
// range BT.2020 NCL YUV 4:2:0 to R'G'B' (BT.2020's coefficients, chroma
// from the pixel's 2 x 2 block), the transfer's light per channel; the
// brightest channel and the mean of each pixel's brightest channel.
struct DecodedLight {
    double brightest = 0, average = 0;
};
std::vector<DecodedLight> decodedLight(const fs::path& path, HdrTransfer transfer) {
    std::vector<DecodedLight> frames;
    forEachDecodedFrame(
        path, [](const AVStream&, const AVCodec&) {},
        [&](const AVFrame& frame, AVRational) {
            EXPECT_EQ(frame.format, AV_PIX_FMT_YUV420P10LE);
            const auto sample = [&](int plane, int x, int y) {
                return static_cast<double>(reinterpret_cast<const uint16_t*>(
                    frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane])[x]);
            };
            DecodedLight light;
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x) {
                    const double ey = (sample(0, x, y) - 64) / 876, cb = (sample(1, x / 2, y / 2) - 512) / 896,
                                 cr = (sample(2, x / 2, y / 2) - 512) / 896;
                    const double r = ey + 1.4746 * cr, b = ey + 1.8814 * cb;
                    const double g = (ey - 0.2627 * r - 0.0593 * b) / 0.6780;
                    const std::array<double, 3> signal{std::clamp(r, 0.0, 1.0), std::clamp(g, 0.0, 1.0),
                                                       std::clamp(b, 0.0, 1.0)};
                    const std::array<double, 3> nits =
                        transfer == HdrTransfer::Pq
                            ? std::array<double, 3>{nitsFromPq(signal[0]), nitsFromPq(signal[1]), nitsFromPq(signal[2])}
                            : nitsFromHlg(signal);
                    const double top = std::max({nits[0], nits[1], nits[2]});
                    light.brightest = std::max(light.brightest, top);
                    light.average += top;
                }
            light.average /= static_cast<double>(frame.width) * frame.height;
            frames.push_back(light);
        });
    return frames;
}

// The light levels and the mastering display of both HDR clips describe the
// frames as written. Where the white patch's light, srgbToLinear(c / 1023)
// x W / r for its LUT code c, is beyond what the transfer holds (HLG's
// nominal peak of 1000 cd/m^2, PQ's 10000), it is clipped there with one
// warning for each clip naming the light and the share of the pixels, and
// MaxCLL and the mastering display's peak are the transfer's. The
// side-by-side's MaxCLL is the brighter of its halves' (the clip's, and W
// on its left), its MaxFALL the largest mean light of its frames decoded
// back (within the encoder's error), and its mastering display's peak the
// higher of W / r and W as far as the transfer holds it.
TEST_F(VideoCommand, TheHdrLightLevelsDescribeTheFramesAsWritten) {
    makeWhitePatchClip();
    const struct {
        const char* transfer;
        const char* sdrWhite;
        const char* ratio;
        bool clips;
    } cases[] = {{"pq", "203", "0.5", false}, {"hlg", "600", "0.5", true}, {"pq", "6000", "0.5", true},
                 {"hlg", "400", "0.3", true},  {"pq", "203", "2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.transfer) + " W " + c.sdrWhite + " ratio " + c.ratio);
        const double white = std::stod(c.sdrWhite), ratio = std::stod(c.ratio);
        const HdrTransfer transfer = std::string(c.transfer) == "pq" ? HdrTransfer::Pq : HdrTransfer::Hlg;
        const double holds = transfer == HdrTransfer::Pq ? 10000 : 1000;
        ASSERT_EQ(runTool({"video", "white.mkv", "--out", "codes.mkv", "--codec", "ffv1", "--ratio", c.ratio}, dir.path())
                      .exitCode,
                  0);
        const DecodedClip codes = decodeClip(dir / "codes.mkv", true);
        ASSERT_FALSE(codes.frames.empty());
        uint16_t brightestCode = 0;
        for (const auto& frame : codes.frames)
            brightestCode = std::max(brightestCode, frame[(static_cast<size_t>(32) * 64 + 48) * 3]);
        const double patch = srgbToLinear(brightestCode / 65535.0) * white / ratio;
        ASSERT_EQ(patch > holds, c.clips) << patch;

        const ProgramRun run = runTool({"video", "white.mkv", "--out", "h.mp4", "--side-by-side", "s.mp4", "--hdr",
                                        c.transfer, "--sdr-white", c.sdrWhite, "--ratio", c.ratio},
                                       dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const HdrClip clip = decodeHdrClip(dir / "h.mp4", Box{40, 24, 56, 40});
        const HdrClip side = decodeHdrClip(dir / "s.mp4", Box{0, 0, 2, 2});
        ASSERT_TRUE(clip.streamLight && clip.streamDisplay && side.streamLight && side.streamDisplay);
        EXPECT_NEAR(clip.light.MaxCLL, std::min(patch, holds), 1.0);
        EXPECT_NEAR(av_q2d(clip.display.max_luminance), std::min(white / ratio, holds), 0.01);
        EXPECT_EQ(side.light.MaxCLL, std::max<unsigned>(clip.light.MaxCLL, std::lround(std::min(white, holds))));
        EXPECT_NEAR(av_q2d(side.display.max_luminance), std::min(std::max(white / ratio, white), holds), 0.01);
        EXPECT_EQ(side.frameLightLevel.MaxFALL, side.light.MaxFALL);
        double largestMean = 0;
        for (const DecodedLight& frame : decodedLight(dir / "s.mp4", transfer))
            largestMean = std::max(largestMean, frame.average);
        EXPECT_NEAR(side.light.MaxFALL, largestMean, 0.03 * largestMean + 1) << run.err;
        std::printf("%s W %s ratio %s: side-by-side MaxCLL %u, MaxFALL %u, decoded mean up to %.1f cd/m^2\n",
                    c.transfer, c.sdrWhite, c.ratio, side.light.MaxCLL, side.light.MaxFALL, largestMean);

        // One warning for each clip that the transfer clipped: the patch's
        // light, in at least the patch's third of the picture.
        for (const char* name : {"h.mp4", "s.mp4"}) {
            std::smatch m;
            const std::regex warning(std::string(name).replace(1, 1, "\\.") +
                                     ": light up to ([0-9]+) cd/m\\^2 in ([0-9.]+)% of the pixels is beyond what " +
                                     (transfer == HdrTransfer::Pq ? "PQ" : "HLG") + " holds");
            ASSERT_EQ(std::regex_search(run.err, m, warning), c.clips) << name << ": " << run.err;
            if (!c.clips) continue;
            EXPECT_NEAR(std::stod(m[1]), patch, 1.0) << name;
            EXPECT_GE(std::stod(m[2]), std::string(name) == "h.mp4" ? 33.3 : 15.0) << name;
        }
        if (c.clips) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        }
    }
    // A gamut pair the engine passes through unconverted: the LUT output
    // holds BT.709 colours, and the mastering display has BT.709's red.
    const ProgramRun run =
        runTool({"video", "white.mkv", "--out", "h.mp4", "--hdr", "--in-gamut", "1", "--out-gamut", "5"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const HdrClip clip = decodeHdrClip(dir / "h.mp4", Box{0, 0, 2, 2});
    ASSERT_TRUE(clip.streamDisplay);
    EXPECT_NEAR(av_q2d(clip.display.display_primaries[0][0]), 0.640, 1e-4);
    EXPECT_NEAR(av_q2d(clip.display.display_primaries[1][1]), 0.600, 1e-4);
}

// --hdr xyz, an SDR white or a ratio (given, or from a ratio track) that is
// not positive and finite, and --hdr with FFV1: one line naming the option,
// status 1, no file (neither the clip nor its side-by-side).
TEST_F(VideoCommand, BadHdrRequestsFailWithOneLineAndWriteNothing) {
    writeText(dir / "track.jsonl", "{\"time\": 0, \"ratio\": 0.5}\n{\"time\": 500000, \"ratio\": -1}\n");
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"--hdr", "xyz"}, "--hdr"},
        {{"--hdr", "--sdr-white", "0"}, "--sdr-white: 0 is not a positive, finite"},
        {{"--hdr", "--sdr-white", "nan"}, "--sdr-white: nan is not a positive, finite"},
        {{"--hdr", "--sdr-white", "-5"}, "--sdr-white: -5 is not a positive, finite"},
        {{"--hdr", "--sdr-white", "inf"}, "--sdr-white: inf is not a positive, finite"},
        {{"--hdr", "--codec", "ffv1", "--out", "h.mkv", "--side-by-side", "s.mkv"}, "--hdr: the HDR rendition is HEVC"},
        {{"--hdr", "--ratio", "0"}, "--ratio: 0 is not positive"},
        {{"--hdr", "--ratio", "-0.5"}, "--ratio: -0.5 is not positive"},
        {{"--hdr", "--ratio", "nan"}, "--ratio: 'nan' is not a finite number"},
        {{"--hdr", "--ratio-track", "track.jsonl"}, "track.jsonl:2: field 'ratio': -1 is not positive"},
    };
    const auto before = listDirectory(dir.path());
    for (const auto& c : cases) {
        std::vector<std::string> args = {"video", "cut.mkv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (std::find(args.begin(), args.end(), "--out") == args.end())
            args.insert(args.end(), {"--out", "h.mp4", "--side-by-side", "s.mp4"});
        const ProgramRun run = runTool(args, dir.path());
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(listDirectory(dir.path()), before) << c.message;
    }
}

}  // namespace
}  // namespace lumivex::tool::test
