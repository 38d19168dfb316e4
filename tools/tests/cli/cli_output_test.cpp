// What the lumivex program's outputs do to what their paths name: a regular
// file is replaced whole and keeps its mode, a symbolic link keeps pointing
// where it did and its target gets the content, a FIFO or a device node is
// written to and stays what it was, an input is never overwritten, a full
// disk is named, and a run whose standard output fails leaves no output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "lumivex.h"
#include "media/png_io.h"
#include "media/video_writer.h"
#include "testing/run_tool.h"
#include "testing/test_clips.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

const char* const kIdentityCube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// A picture that compresses badly, so that its PNG is tens of kilobytes.
Image noisyPicture(uint32_t width, uint32_t height) {
    Image image = Image::blank(width, height, 255);
    uint32_t state = 1;
    for (uint16_t& sample : image.samples) {
        state = state * 1103515245u + 12345u;
        sample = static_cast<uint16_t>((state >> 16) & 0xFF);
    }
    return image;
}

struct stat statOf(const fs::path& path, bool followLinks = true) {
    struct stat st {};
    const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    EXPECT_EQ(rc, 0) << path << ": " << std::strerror(errno);
    return st;
}

bool noTemporaries(const fs::path& directory) {
    for (const auto& name : listDirectory(directory))
        if (name.find(".tmp-") != std::string::npos) return false;
    return true;
}

// One command per kind of output, its output at `output`.
struct OutputCommand {
    std::string label;
    std::vector<std::string> args;  // "OUT" stands for the output path
    std::string output;             // the name the output has in the scratch directory
    std::string marker;             // what the output's content must hold
    bool startsWithMarker;
};

std::vector<std::string> withOutput(std::vector<std::string> args, const std::string& path) {
    for (std::string& a : args)
        if (a == "OUT") a = path;
    return args;
}

class OutputTargets : public ::testing::Test {
protected:
    void SetUp() override {
        writePngFile(makeTestPicture(16, 12), dir / "in.png");
        writePngFile(makeTestPicture(8, 6), dir / "sec.png");
        writeText(dir / "id.cube", kIdentityCube);
        writeText(dir / "ok.jsonl", replayFrameAt(1000000) + replayFrameAt(1033333));
        // A three-frame FFV1 clip for the video command.
        writeStillFfv1Clip(dir / "clip.mkv", 16, 12);
        fs::create_directory(dir / "real");
    }
    std::vector<OutputCommand> commands() const {
        return {
            {"apply", {"apply", "id.cube", "in.png", "-o", "OUT"}, "out.png", "\x89PNG", true},
            {"curve", {"curve", "in.png", "-o", "OUT"}, "out.svg", "<svg", false},
            {"replay", {"replay", "ok.jsonl", "--plot", "OUT"}, "out.svg", "<svg", false},
            {"preview", {"preview", "in.png", "--out", "p", "--cube-file", "OUT"}, "out.cube", "LUT_3D_SIZE 17", false},
            {"video", {"video", "clip.mkv", "--out", "o.mkv", "--codec", "ffv1", "--csv", "OUT"}, "out.csv", "frame,", true},
        };
    }
    static bool holds(const std::string& content, const OutputCommand& c) {
        return c.startsWithMarker ? content.rfind(c.marker, 0) == 0 : content.find(c.marker) != std::string::npos;
    }
    TempDir dir;
};

// A regular file is replaced whole and keeps its mode; a path where nothing
// is gets a new file with the usual mode.
TEST_F(OutputTargets, ARegularFileKeepsItsModeAndANewOneGetsTheUsualMode) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const OutputCommand& c : commands()) {
        for (const mode_t mode : {mode_t(0640), mode_t(0600), mode_t(0444), mode_t(0)}) {
            SCOPED_TRACE(c.label + " onto " + (mode ? "a file of mode 0" + std::to_string(mode >> 6) +
                                                          std::to_string((mode >> 3) & 7) + std::to_string(mode & 7)
                                                    : std::string("a new path")));
            const fs::path out = dir / c.output;
            fs::remove(out);
            if (mode != 0) {
                writeText(out, "old");
                ASSERT_EQ(::chmod(out.c_str(), mode), 0);
            }
            const ProgramRun run = runTool(withOutput(c.args, c.output), dir.path());
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const struct stat st = statOf(out, false);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, mode != 0 ? mode : (0666 & ~mask));
            EXPECT_TRUE(holds(readText(out), c)) << readText(out).substr(0, 40);
            EXPECT_TRUE(noTemporaries(dir.path()));
        }
    }
}

// A symbolic link stays a link to the same place; the file it points to
// gets the content (and keeps its mode), or is made when it is not there.
TEST_F(OutputTargets, ASymbolicLinkStaysAndItsTargetGetsTheContent) {
    for (const OutputCommand& c : commands()) {
        for (const bool targetExists : {true, false}) {
            SCOPED_TRACE(c.label + (targetExists ? " through a link to a file" : " through a dangling link"));
            const fs::path link = dir / c.output, target = dir / "real" / ("target-" + c.output);
            fs::remove(link);
            fs::remove(target);
            if (targetExists) {
                writeText(target, "old");
                ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
            }
            fs::create_symlink("real/target-" + c.output, link);
            const ProgramRun run = runTool(withOutput(c.args, c.output), dir.path());
            ASSERT_EQ(run.exitCode, 0) << run.err;
            ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
            EXPECT_EQ(fs::read_symlink(link), "real/target-" + c.output);
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_TRUE(holds(readText(target), c)) << readText(target).substr(0, 40);
            if (targetExists) {
                EXPECT_EQ(statOf(target).st_mode & 07777, 0604u);
            }
            EXPECT_TRUE(noTemporaries(dir.path()));
            EXPECT_TRUE(noTemporaries(dir / "real"));
        }
    }
}

// A FIFO is written to and stays a FIFO: the reader gets the whole output.
TEST_F(OutputTargets, AFifoIsWrittenToAndStaysAFifo) {
    for (const OutputCommand& c : commands()) {
        SCOPED_TRACE(c.label);
        const fs::path fifo = dir / c.output;
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::string received;
        std::thread reader([&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            if (fd < 0) return;
            char buffer[4096];
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(got));
            ::close(fd);
        });
        // Held open by the test as well, the FIFO ends for the reader only
        // when the test lets go, whatever the tool did.
        const int keeper = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(keeper, 0);
        const ProgramRun run = runTool(withOutput(c.args, c.output), dir.path());
        ::close(keeper);
        reader.join();
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(S_ISFIFO(statOf(fifo, false).st_mode));
        EXPECT_TRUE(holds(received, c)) << received.substr(0, 40);
        EXPECT_TRUE(noTemporaries(dir.path()));
    }
}

// A character device node made here (the null device's numbers, 1,3) is
// written to and stays that node; two outputs may share it.
TEST_F(OutputTargets, ADeviceNodeIsWrittenToAndStaysANode) {
    const fs::path node = dir / "null-node";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (" << std::strerror(errno) << "); run as root to test it";
    const int probe = ::open(node.c_str(), O_WRONLY);
    if (probe < 0) GTEST_SKIP() << "the scratch directory does not allow devices (" << std::strerror(errno) << ")";
    ::close(probe);
    for (const OutputCommand& c : commands()) {
        SCOPED_TRACE(c.label);
        const fs::path out = dir / c.output;
        fs::remove(out);
        ASSERT_EQ(::mknod(out.c_str(), S_IFCHR | 0620, makedev(1, 3)), 0);
        ASSERT_EQ(::chmod(out.c_str(), 0620), 0);  // mknod applies the umask
        const ProgramRun run = runTool(withOutput(c.args, c.output), dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const struct stat st = statOf(out, false);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, 3));
        EXPECT_EQ(st.st_mode & 07777, 0620u);
        EXPECT_TRUE(noTemporaries(dir.path()));
    }
    const ProgramRun shared =
        runTool({"preview", "in.png", "--preview-file", "null-node", "--side-by-side-file", "null-node"}, dir.path());
    EXPECT_EQ(shared.exitCode, 0) << shared.err;
    EXPECT_TRUE(S_ISCHR(statOf(node, false).st_mode));
}

// /dev/stdout (here through a link in the scratch directory) is the tool's
// own standard output: the output and the report follow one another on it.
TEST_F(OutputTargets, StandardOutputByNameIsWrittenInPlace) {
    fs::create_symlink("/dev/stdout", dir / "to-stdout.png");
    const ProgramRun run = runTool({"apply", "id.cube", "in.png", "-o", "to-stdout.png"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("\x89PNG", 0), 0u);
    const std::string report = "wrote to-stdout.png\n";
    ASSERT_GT(run.out.size(), report.size());
    EXPECT_EQ(run.out.substr(run.out.size() - report.size()), report);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "to-stdout.png")));
}

// An output that is an input, by its own name or another, is refused before
// anything is written, and the input is left as it was.
TEST_F(OutputTargets, AnInputIsNeverOverwritten) {
    fs::create_symlink("in.png", dir / "link.png");
    fs::create_symlink("ok.jsonl", dir / "link.svg");
    fs::create_hard_link(dir / "in.png", dir / "hard.png");
    fs::create_directory(dir / "luts");
    fs::copy_file(dir / "in.png", dir / "luts" / "frame-000000.cube");
    writeText(dir / "pics.jsonl", "{\"time\": 1000000, \"ratio\": 0.5, \"status\": 3, \"histogram\": "
                                  "\"luts/frame-000000.cube\"}\n");
    writeText(dir / "later.jsonl", replayFrameAt(1000000) +
                                       "{\"time\": 1033333, \"ratio\": 0.5, \"status\": 3, \"histogram\": "
                                       "\"luts/frame-000000.cube\"}\n");
    const std::string tail = "; an output never replaces an input\n";
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string message;
    } cases[] = {
        {{"apply", "id.cube", "in.png", "-o", "in.png"}, "in.png",
         "--output: in.png is the same file as the picture (in.png)"},
        {{"apply", "id.cube", "in.png", "-o", "link.png"}, "in.png",
         "--output: link.png is the same file as the picture (in.png)"},
        {{"apply", "id.cube", "in.png", "-o", "hard.png"}, "in.png",
         "--output: hard.png is the same file as the picture (in.png)"},
        {{"apply", "id.cube", "in.png", "-o", "./real/../id.cube"}, "id.cube",
         "--output: ./real/../id.cube is the same file as the .cube file (id.cube)"},
        {{"preview", "in.png", "--preview-file", "in.png"}, "in.png",
         "--preview-file: in.png is the same file as the picture (in.png)"},
        {{"preview", "in.png", "--secondary", "sec.png", "--cube-file", "sec.png"}, "sec.png",
         "--cube-file: sec.png is the same file as --secondary (sec.png)"},
        {{"curve", "in.png", "--secondary", "sec.png", "-o", "link.png"}, "in.png",
         "--output: link.png is the same file as the picture (in.png)"},
        {{"video", "clip.mkv", "--out", "clip.mkv", "--codec", "ffv1"}, "clip.mkv",
         "--out: clip.mkv is the same file as the clip (clip.mkv)"},
        {{"replay", "ok.jsonl", "--plot", "link.svg"}, "ok.jsonl",
         "--plot: link.svg is the same file as the recording (ok.jsonl)"},
        // A picture the recording names is read during the run; the LUT
        // file staged after it is refused all the same.
        {{"replay", "pics.jsonl", "--lut-frames", "0", "--lut-dir", "luts"}, "luts/frame-000000.cube",
         "luts/frame-000000.cube is the same file as a picture of the recording (luts/frame-000000.cube)"},
        // Here the LUT file is staged first, after frame 0, and the next
        // frame reads it as its picture: the commit refuses it.
        {{"replay", "later.jsonl", "--lut-frames", "0", "--lut-dir", "luts"}, "luts/frame-000000.cube",
         "luts/frame-000000.cube is the same file as a picture of the recording (luts/frame-000000.cube)"},
    };
    const std::vector<std::string> before = listDirectory(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string original = readText(dir / c.input);
        const ProgramRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "lumivex: error: " + c.message + tail);
        EXPECT_EQ(run.out.find("wrote"), std::string::npos) << run.out;
        EXPECT_EQ(readText(dir / c.input), original);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.png")));
        EXPECT_EQ(listDirectory(dir.path()), before);
        EXPECT_EQ(listDirectory(dir / "luts"), std::vector<std::string>{"frame-000000.cube"});
    }
}

// Two outputs that meet only through symbolic links that point nowhere yet
// (the file both would make) are refused before anything is written: the
// links are followed to their final target, each relative to its own
// folder, through chains and through ".." after a link.
TEST_F(OutputTargets, OutputsThatMeetThroughADanglingLinkAreRefused) {
    fs::create_directories(dir / "sub" / "deeper");
    fs::create_symlink("x.png", dir / "sl.png");                 // -> x.png, not there
    fs::create_symlink("sl.png", dir / "chain.png");             // -> sl.png -> x.png
    fs::create_symlink("../x.png", dir / "sub" / "up.png");      // relative to sub/: x.png
    fs::create_symlink("deeper/../../sl.png", dir / "sub" / "via.png");
    fs::create_symlink("o.mkv", dir / "slo.mkv");
    fs::create_symlink("loop-b.png", dir / "loop-a.png");        // a loop: never a file
    fs::create_symlink("loop-a.png", dir / "loop-b.png");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"preview", "in.png", "--preview-file", "x.png", "--side-by-side-file", "sl.png"},
         "--side-by-side-file: same file as --preview-file (sl.png)"},
        {{"preview", "in.png", "--preview-file", "sl.png", "--side-by-side-file", "x.png"},
         "--side-by-side-file: same file as --preview-file (x.png)"},
        {{"preview", "in.png", "--preview-file", "chain.png", "--side-by-side-file", "sub/up.png"},
         "--side-by-side-file: same file as --preview-file (sub/up.png)"},
        {{"preview", "in.png", "--preview-file", "sub/via.png", "--side-by-side-file", "x.png"},
         "--side-by-side-file: same file as --preview-file (x.png)"},
        {{"video", "clip.mkv", "--out", "o.mkv", "--codec", "ffv1", "--side-by-side", "slo.mkv"},
         "--side-by-side: same file as --out (slo.mkv)"},
        {{"preview", "in.png", "--preview-file", "loop-a.png"},
         "loop-a.png: cannot write the file: " + std::string(std::strerror(ELOOP))},
    };
    const std::vector<std::string> before = listDirectory(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "lumivex: error: " + c.message + "\n");
        EXPECT_EQ(listDirectory(dir.path()), before);
        EXPECT_EQ(listDirectory(dir / "sub"), (std::vector<std::string>{"deeper", "up.png", "via.png"}));
    }
}

// An MP4 or MOV clip is written with seeks back, so where its name is a
// FIFO, a device or a directory the run is refused before it starts, with
// what the name is; Matroska streams into a FIFO.
TEST_F(OutputTargets, AClipThatSeeksNeedsARegularFile) {
    ASSERT_EQ(::mkfifo((dir / "fifo.mp4").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.mov").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.mp4");
    fs::create_symlink("fifo.mp4", dir / "link.mp4");
    const std::string why = "; an MP4 or MOV file is written with seeks back, so it must be a regular file "
                            "(a stream takes --format mkv or nut)\n";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"video", "clip.mkv", "--out", "fifo.mp4"}, "--out: fifo.mp4 is a FIFO" + why},
        {{"video", "clip.mkv", "--out", "link.mp4"}, "--out: link.mp4 is a FIFO" + why},
        {{"video", "clip.mkv", "--out", "o.mp4", "--side-by-side", "fifo.mov"}, "--side-by-side: fifo.mov is a FIFO" + why},
        {{"video", "clip.mkv", "--out", "/dev/null", "--format", "mp4"}, "--out: /dev/null is a character device" + why},
        {{"video", "clip.mkv", "--out", "folder.mp4"}, "--out: folder.mp4 is a directory" + why},
    };
    // Held open for reading, so that a writer that opens them does not wait.
    const int readers[] = {::open((dir / "fifo.mp4").c_str(), O_RDONLY | O_NONBLOCK),
                           ::open((dir / "fifo.mov").c_str(), O_RDONLY | O_NONBLOCK)};
    const std::vector<std::string> before = listDirectory(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun run = runTool(c.args, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "lumivex: error: " + c.message);
        EXPECT_EQ(listDirectory(dir.path()), before);
    }
    for (const int fd : readers) ::close(fd);
    // Matroska needs no seeking: the FIFO's reader gets the whole clip.
    fs::remove(dir / "fifo.mp4");
    ASSERT_EQ(::mkfifo((dir / "fifo.mkv").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = ::open((dir / "fifo.mkv").c_str(), O_RDONLY);
        if (fd < 0) return;
        char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(got));
        ::close(fd);
    });
    const ProgramRun run = runTool({"video", "clip.mkv", "--out", "fifo.mkv", "--codec", "ffv1"}, dir.path());
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(received.rfind("\x1a\x45\xdf\xa3", 0), 0u);  // the EBML header that starts a Matroska file
}

// A write that fails names the file and the reason; the old file stays.
// The files are held to a size limit (as by ulimit -f, SIGXFSZ left at its
// default), which fails a write with EFBIG as a full disk fails it with
// ENOSPC.
TEST_F(OutputTargets, AFullDiskIsNamedWithItsReason) {
    writePngFile(noisyPicture(200, 150), dir / "noisy.png");
    // A recording whose plot is several times its listing, so that the
    // listing fits under the limit and the plot does not.
    std::string recording;
    uint32_t state = 7;
    for (int frame = 0; frame < 300; ++frame) {
        std::string bins;
        for (int k = 0; k < 256; ++k) {
            state = state * 1103515245u + 12345u;
            bins += (k ? "," : "") + std::to_string(1 + (state >> 16) % 50);
        }
        recording += "{\"time\": " + std::to_string(frame * 600000) + ", \"ratio\": " + (frame % 3 ? "0.5" : "0.2") +
                     ", \"status\": " + (frame % 2 ? "3" : "1") + ", \"histogram\": [" + bins + "]}\n";
    }
    writeText(dir / "varied.jsonl", recording);
    const struct {
        std::vector<std::string> args;
        std::string output;
        std::string message;  // the failing file (the largest) and how its writer words the failure
    } cases[] = {
        {{"apply", "id.cube", "noisy.png", "-o", "big.png"}, "big.png", "big.png: cannot write PNG"},
        {{"replay", "ok.jsonl", "--lut-frames", "1"}, "frame-000001.cube", "./frame-000001.cube: cannot write"},
        {{"replay", "varied.jsonl", "--plot", "p.svg"}, "p.svg", "p.svg: cannot write"},
        {{"preview", "noisy.png", "--preview-file", "/dev/null", "--cube-file", "/dev/null"}, "noisy.side-by-side.png",
         "noisy.side-by-side.png: cannot write PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const ProgramRun whole = runTool(c.args, dir.path());
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        const uintmax_t size = fs::file_size(dir / c.output);
        ASSERT_GT(size, 16384u);  // room for the captured streams under the limit
        ASSERT_LT(whole.out.size(), size / 2);
        for (const auto& name : listDirectory(dir.path()))
            if (name.rfind("noisy.", 0) == 0 && name != "noisy.png") fs::remove(dir / name);
        writeText(dir / c.output, "old");
        const std::vector<std::string> before = listDirectory(dir.path());
        const ProgramRun run = runToolWithFileSizeLimit(c.args, dir.path(), size / 2);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "lumivex: error: " + c.message + ": " + std::strerror(EFBIG) + "\n");
        EXPECT_EQ(readText(dir / c.output), "old");
        EXPECT_EQ(listDirectory(dir.path()), before);
        fs::remove(dir / c.output);
    }
}

// With standard output closed, every command fails with one line naming it,
// and none of the outputs of the run appear; an older output stays.
TEST_F(OutputTargets, AClosedStandardOutputLeavesNoOutput) {
    writeText(dir / "old.png", "old");
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"preview", "in.png"}},
        {{"preview", "in.png", "--preview-file", "old.png", "--curve-file", "c.svg"}},
        {{"apply", "id.cube", "in.png", "-o", "old.png"}},
        {{"curve", "in.png", "-o", "c.svg"}},
        {{"curve", "--cube", "id.cube", "--headroom", "2", "-o", "c.svg"}},
        {{"replay", "ok.jsonl", "--lut-frames", "0,1", "--plot", "p.svg"}},
        {{"video", "clip.mkv", "--out", "o.mkv", "--codec", "ffv1", "--csv", "o.csv", "--plot", "o.svg"}},
    };
    const std::vector<std::string> before = listDirectory(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ProgramRun run = runToolWithStdoutClosed(c.args, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, std::string("lumivex: error: standard output: cannot write: ") + std::strerror(EBADF) + "\n");
        EXPECT_EQ(listDirectory(dir.path()), before);
        EXPECT_EQ(readText(dir / "old.png"), "old");
    }
}

}  // namespace
}  // namespace lumivex::tool::test
