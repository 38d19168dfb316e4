// JPEG pictures through libjpeg: colour and grey, row by row, and broken
// files refused by name.
#include "media/jpeg_io.h"

#include <gtest/gtest.h>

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

TEST(JpegIo, RefusesTruncatedAndCorruptFiles) {
    TempDir dir;
    writeJpeg(dir / "good.jpg", swatches(64, 64), 90);
    const std::string good = readText(dir / "good.jpg");
    writeText(dir / "truncated.jpg", good.substr(0, good.size() / 2));
    writeText(dir / "header.jpg", good.substr(0, 3));
    for (const char* name : {"truncated.jpg", "header.jpg"}) {
        SCOPED_TRACE(name);
        try {
            readPicture(dir / name);
            ADD_FAILURE() << "no error";
        } catch (const ToolError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(name), std::string::npos) << message;
            EXPECT_NE(message.find("corrupt JPEG picture"), std::string::npos) << message;
        }
    }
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
