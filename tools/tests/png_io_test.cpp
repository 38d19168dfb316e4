/*
 * Checks the PNG reader and writer on files made in a temporary folder. One test sends pictures
 * through writePngFile and readPng and compares them; two more build their files with writeRawPng
 * instead, to reach formats and interlacing that the round trip does not cover. The last damages
 * the bytes of a good file and looks at the text of the ToolError that readPng throws. Comparisons
 * are made on decoded samples, three per pixel, with maxValue telling 8-bit pictures (255) from
 * 16-bit ones (65535).
 */
#include "lumivex/png_io.h"

#include <gtest/gtest.h>
#include <png.h>

#include "lumivex/staged_file.h"
#include "lumivex/tool_error.h"
#include "support/test_files.h"

namespace lumivex::tool::test {
namespace {

std::vector<uint16_t> rgbOf(const Image& image) { return image.samples; }

TEST(PngIo, WritesAndReadsBackEightAndSixteenBitPictures) {
    TempDir dir;
    Image eight = makeTestPicture(13, 7);
    Image sixteen = Image::blank(5, 3, 65535);
    // The cast wraps modulo 65536: k = 16 gives 65585, stored as 49. A step of 4099 changes both
    // bytes of each next sample, so swapped or dropped bytes show up.
    for (size_t k = 0; k < sixteen.samples.size(); ++k) sixteen.samples[k] = static_cast<uint16_t>(k * 4099 + 1);
    sixteen.samples[0] = 65535;  // the high byte must survive
    // Both pictures go to the same path, so the second write also has to replace an existing file.
    for (const Image* image : {&eight, &sixteen}) {
        const fs::path path = dir / "round-trip.png";
        writePngFile(*image, path);
        const Image back = readPng(path);
        EXPECT_EQ(back.width, image->width);
        EXPECT_EQ(back.height, image->height);
        EXPECT_EQ(back.maxValue, image->maxValue);
        EXPECT_EQ(back.samples, image->samples);
    }
}

// Every PNG format comes back as RGB: palette entries expanded, grey copied
// into the three channels, alpha dropped, low bit depths scaled to 8 bits.
struct FormatCase {
    const char* name;
    // The initialisers give width, height, colour type, bit depth, interlacing, raw samples and
    // palette, in that order.
    RawPng png;
    uint32_t maxValue;
    std::vector<uint16_t> rgb;
};

TEST(PngIo, ReadsEveryFormatAsRgb) {
    // Two bits hold 0 to 3, so each step is worth 255 / 3 = 85. In palette4 the samples are
    // indices: 2, 0, 1 pick the third, first and second entries. 513 is 0x0201, which would read
    // as 258 with its bytes swapped.
    const std::vector<FormatCase> cases = {
        {"rgb8", {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {10, 20, 30, 40, 50, 60}, {}}, 255, {10, 20, 30, 40, 50, 60}},
        {"rgba8 drops alpha",
         {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {10, 20, 30, 0, 40, 50, 60, 255}, {}},
         255,
         {10, 20, 30, 40, 50, 60}},
        {"grey8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {7, 200}, {}}, 255, {7, 7, 7, 200, 200, 200}},
        {"grey+alpha8", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {7, 0, 200, 9}, {}}, 255, {7, 7, 7, 200, 200, 200}},
        {"grey2 scaled to 8 bits", {4, 1, PNG_COLOR_TYPE_GRAY, 2, false, {0, 1, 2, 3}, {}}, 255,
         {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"palette4",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 4, false, {2, 0, 1}, {{{1, 2, 3}}, {{4, 5, 6}}, {{250, 251, 252}}}},
         255,
         {250, 251, 252, 1, 2, 3, 4, 5, 6}},
        {"rgb16", {1, 1, PNG_COLOR_TYPE_RGB, 16, false, {1, 300, 65535}, {}}, 65535, {1, 300, 65535}},
        {"grey16", {1, 1, PNG_COLOR_TYPE_GRAY, 16, false, {513}, {}}, 65535, {513, 513, 513}},
    };
    TempDir dir;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeRawPng(dir / "format.png", c.png);
        const Image image = readPng(dir / "format.png");
        EXPECT_EQ(image.maxValue, c.maxValue);
        EXPECT_EQ(rgbOf(image), c.rgb);
    }
}

TEST(PngIo, ReadsInterlacedPicturesInPixelOrder) {
    RawPng png{9, 9, PNG_COLOR_TYPE_RGB, 8, true, {}, {}};
    // There are 243 samples, fewer than 251, so each one equals its own index and no two are
    // alike; a pixel put in the wrong place cannot go unnoticed.
    for (uint32_t k = 0; k < 9 * 9 * 3; ++k) png.samples.push_back(static_cast<uint16_t>(k % 251));
    TempDir dir;
    writeRawPng(dir / "interlaced.png", png);
    EXPECT_EQ(readPng(dir / "interlaced.png").samples, png.samples);
}

// Broken files are refused with the file's name in the message.
TEST(PngIo, RefusesMissingForeignAndCorruptFiles) {
    TempDir dir;
    writePngFile(makeTestPicture(16, 16), dir / "good.png");
    const std::string good = readText(dir / "good.png");
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x5A;  // inside the image data: its CRC no longer matches

    // The first eight bytes are just the PNG signature, so header-only.png passes as a PNG and
    // fails at its first chunk. That marks the border between "not a PNG" and "corrupt PNG".
    const struct {
        const char* name;
        bool exists;
        std::string content;
        const char* expected;
    } cases[] = {
        {"missing.png", false, "", "cannot open"},
        {"empty.png", true, "", "not a PNG"},
        {"text.png", true, "this is not a picture at all", "not a PNG"},
        {"header-only.png", true, good.substr(0, 8), "corrupt PNG"},
        {"truncated.png", true, good.substr(0, good.size() / 2), "corrupt PNG"},
        {"flipped.png", true, flipped, "corrupt PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        if (c.exists) writeText(path, c.content);
        try {
            readPng(path);
            ADD_FAILURE() << "no error";
        } catch (const ToolError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            // The message has to stay on one line, whatever the PNG library reported.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace lumivex::tool::test
