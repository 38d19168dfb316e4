// JPEG pictures through libjpeg: colour and grey, row by row, and broken
// files refused by name.
#include "media/jpeg_io.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "media/picture_reader.h"
#include "support/tool_error.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// Flat areas survive JPEG coding almost unchanged, so a picture of large
// flat swatches comes back within a few codes.
Image swatches(uint32_t width, uint32_t height) {
    Image image = Image::blank(width, height, 255);
    const uint16_t colours[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {128, 128, 128}};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) image.at(x, y, c) = colours[(x / 16 + 2 * (y / 16)) % 4][c];
    return image;
}

TEST(JpegIo, ReadsColourAndGreyPicturesAsEightBitRgb) {
    TempDir dir;
    const Image picture = swatches(64, 32);
    writeJpeg(dir / "colour.jpg", picture, 95);
    const Image colour = readPicture(dir / "colour.jpg");
    EXPECT_EQ(colour.width, 64u);
    EXPECT_EQ(colour.height, 32u);
    EXPECT_EQ(colour.maxValue, 255u);
    // Away from the swatch edges the colours are kept within a few codes.
    for (uint32_t y = 4; y < 32; y += 16)
        for (uint32_t x = 4; x < 64; x += 16)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(colour.at(x, y, c), picture.at(x, y, c), 4) << x << "," << y;

    writeJpeg(dir / "grey.jpg", picture, 95, true);
    const Image grey = readPicture(dir / "grey.jpg");
    for (size_t p = 0; p < grey.pixelCount(); ++p) {
        EXPECT_EQ(grey.samples[3 * p], grey.samples[3 * p + 1]);
        EXPECT_EQ(grey.samples[3 * p], grey.samples[3 * p + 2]);
    }
    EXPECT_NEAR(grey.at(4, 4, 0), picture.at(4, 4, 0), 4);  // grey JPEG of the R samples
}

// Where the `n`th (from 1) start-of-scan marker of a JPEG begins.
size_t scanStart(const std::string& jpeg, int n) {
    size_t at = 0;
    for (int k = 0; k < n; ++k) {
        at = jpeg.find("\xFF\xDA", at + 1);
        if (at == std::string::npos) throw std::runtime_error("too few scans");
    }
    return at;
}

// A file cut short is refused, whether it simply stops or an end-of-image
// marker follows the cut (libjpeg would fill in the rest), as is one whose
// header claims more than its data holds and one whose progressive scans
// stop early.
TEST(JpegIo, RefusesTruncatedAndCorruptFiles) {
    TempDir dir;
    writeJpeg(dir / "good.jpg", swatches(64, 64), 90);
    JpegOptions progressive;
    progressive.progressive = true;
    writeJpeg(dir / "progressive.jpg", swatches(64, 64), progressive);
    // With a profile: the error comes inside libjpeg's first call for the
    // picture's data, and nothing read before it may leak.
    progressive.icc.assign(600, 7);
    writeJpeg(dir / "profiled.jpg", swatches(64, 64), progressive);
    const std::string good = readText(dir / "good.jpg"), steps = readText(dir / "progressive.jpg"),
                      profiled = readText(dir / "profiled.jpg");
    const std::string end = "\xFF\xD9";
    // Halfway into the picture's data.
    const size_t cut = (scanStart(good, 1) + good.size()) / 2;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated.jpg", good.substr(0, cut)},
        {"in-the-tables.jpg", good.substr(0, scanStart(good, 1) / 2)},
        {"header.jpg", good.substr(0, 3)},
        {"cut-then-end.jpg", good.substr(0, cut) + end},
        {"claims-more.jpg", withJpegSize(good, 4096, 4096)},
        {"progressive-cut.jpg", steps.substr(0, (scanStart(steps, 3) + steps.size()) / 2)},
        {"progressive-cut-then-end.jpg", steps.substr(0, (scanStart(steps, 3) + steps.size()) / 2) + end},
        {"progressive-scans-missing.jpg", steps.substr(0, scanStart(steps, 3)) + end},
        {"profiled-cut.jpg", profiled.substr(0, (scanStart(profiled, 2) + profiled.size()) / 2)},
        {"profiled-cut-then-end.jpg", profiled.substr(0, (scanStart(profiled, 2) + profiled.size()) / 2) + end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir / c.name, c.bytes);
        try {
            readPicture(dir / c.name);
            ADD_FAILURE() << "no error";
        } catch (const ToolError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.name), std::string::npos) << message;
            EXPECT_NE(message.find("corrupt JPEG picture"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(readPicture(dir / "progressive.jpg").pixelCount(), 64u * 64);
    writeText(dir / "text.jpg", "not a picture");
    try {
        readPicture(dir / "text.jpg");
        ADD_FAILURE() << "no error";
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find("not a PNG or JPEG picture"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace lumivex::tool::test
