// The pixel limit: a picture larger than it is refused from its header,
// before anything sized by the header is allocated, whatever the format,
// with a message naming its size and the limit; --max-pixels raises it.
#include "media/picture_reader.h"

#include <gtest/gtest.h>

#include "media/image.h"
#include "media/png_io.h"
#include "support/tool_error.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// Sets the limit for one scope.
class PixelLimit {
public:
    explicit PixelLimit(uint64_t pixels) : before_(maxPicturePixels()) { setMaxPicturePixels(pixels); }
    ~PixelLimit() { setMaxPicturePixels(before_); }

private:
    uint64_t before_;
};

// A small JPEG whose frame header claims more: its data ends long before
// the picture it claims, with an end-of-image marker.
std::string jpegClaiming(const TempDir& dir, uint16_t width, uint16_t height, int orientation) {
    JpegOptions options;
    options.orientation = orientation;
    writeJpeg(dir / "small.jpg", makeTestPicture(16, 16), options);
    return withJpegSize(readText(dir / "small.jpg"), width, height);
}

std::string limitMessage(const std::string& name, uint64_t width, uint64_t height, uint64_t limit) {
    return name + ": the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
           std::to_string(width * height) + "); at most " + std::to_string(limit) +
           " are read (--max-pixels raises the limit)";
}

TEST(PictureReader, PicturesAboveThePixelLimitAreRefusedFromTheirHeader) {
    TempDir dir;
    EXPECT_EQ(maxPicturePixels(), uint64_t{268435456});  // 2^28 unless raised
    const struct {
        const char* name;
        std::string bytes;
        uint32_t width, height;
    } cases[] = {
        {"interlaced.png", pngClaiming(32768, 32768, 8, true), 32768, 32768},
        {"interlaced16.png", pngClaiming(30000, 30000, 16, true), 30000, 30000},
        {"wide.png", pngClaiming(20000, 20000, 8, false), 20000, 20000},
        {"just-over.png", pngClaiming(16384, 16385, 8, false), 16384, 16385},
        {"huge.jpg", jpegClaiming(dir, 32768, 32768, 0), 32768, 32768},
        {"turned.jpg", jpegClaiming(dir, 65000, 20000, 6), 65000, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir / c.name, c.bytes);
        try {
            openPicture(dir / c.name);
            ADD_FAILURE() << "no error";
        } catch (const ToolError& e) {
            EXPECT_EQ(e.what(), limitMessage((dir / c.name).string(), c.width, c.height, kDefaultMaxPicturePixels));
        }
    }
}

// At the limit a picture is read; a lower limit refuses it, a higher one
// lets a larger one through.
TEST(PictureReader, TheLimitCanBeLoweredAndRaised) {
    TempDir dir;
    writePngFile(makeTestPicture(48, 32), dir / "p.png");
    writeJpeg(dir / "p.jpg", makeTestPicture(48, 32), 90);
    for (const char* name : {"p.png", "p.jpg"}) {
        SCOPED_TRACE(name);
        {
            const PixelLimit limit(48 * 32);
            EXPECT_EQ(readPicture(dir / name).pixelCount(), 48u * 32);
        }
        {
            const PixelLimit limit(48 * 32 - 1);
            try {
                openPicture(dir / name);
                ADD_FAILURE() << "no error";
            } catch (const ToolError& e) {
                EXPECT_EQ(e.what(), limitMessage((dir / name).string(), 48, 32, 48 * 32 - 1));
            }
        }
    }
    // Raised, the claiming files get past the limit and fail as the
    // corrupt files they are, reading only what they hold.
    const PixelLimit limit(uint64_t{1} << 31);
    writeText(dir / "interlaced.png", pngClaiming(32768, 32768, 8, true));
    writeText(dir / "turned.jpg", jpegClaiming(dir, 32768, 32768, 6));
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"interlaced.png", "corrupt PNG picture"}, {"turned.jpg", "corrupt JPEG picture"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readPicture(dir / c.name);
            ADD_FAILURE() << "no error";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// On the command line: one line naming the size and the limit, no output
// written; --max-pixels lets the picture through.
TEST(PictureReader, CommandsRefuseLargePicturesAndTakeMaxPixels) {
    TempDir dir;
    writeText(dir / "big.png", pngClaiming(20000, 20000, 8, false));
    writePngFile(makeTestPicture(48, 32), dir / "small.png");
    ASSERT_EQ(runTool({"preview", "small.png", "--out", "s"}, dir.path()).exitCode, 0);
    const std::string refused = "lumivex: error: " + limitMessage("big.png", 20000, 20000, 268435456) + "\n";
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"preview", "big.png", "--out", "b"}, refused},
        {{"apply", "s.cube", "big.png", "-o", "b.png"}, refused},
        {{"curve", "big.png", "-o", "b.svg"}, refused},
        {{"preview", "small.png", "--out", "t", "--max-pixels", "1535"},
         "lumivex: error: " + limitMessage("small.png", 48, 32, 1535) + "\n"},
        {{"apply", "s.cube", "small.png", "-o", "t.png", "--max-pixels", "1535"},
         "lumivex: error: " + limitMessage("small.png", 48, 32, 1535) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const std::vector<std::string> before = listDirectory(dir.path());
        const ProgramRun run = runTool(c.arguments, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(listDirectory(dir.path()), before);
    }
    const ProgramRun raised = runTool({"apply", "s.cube", "small.png", "-o", "u.png", "--max-pixels", "1536"}, dir.path());
    EXPECT_EQ(raised.exitCode, 0) << raised.err;
    const ProgramRun zero = runTool({"preview", "small.png", "--max-pixels", "0"}, dir.path());
    EXPECT_EQ(zero.exitCode, 1);
    EXPECT_NE(zero.err.find("--max-pixels"), std::string::npos) << zero.err;
}

}  // namespace
}  // namespace lumivex::tool::test
