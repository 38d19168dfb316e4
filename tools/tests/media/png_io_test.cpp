#include "media/png_io.h"

#include <gtest/gtest.h>
#include <png.h>

#include "media/background_png_writer.h"
#include "support/staged_file.h"
#include "support/tool_error.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

std::vector<uint16_t> rgbOf(const Image& image) { return image.samples; }

TEST(PngIo, WritesAndReadsBackEightAndSixteenBitPictures) {
    TempDir dir;
    Image eight = makeTestPicture(13, 7);
    Image sixteen = Image::blank(5, 3, 65535);
    for (size_t k = 0; k < sixteen.samples.size(); ++k) sixteen.samples[k] = static_cast<uint16_t>(k * 4099 + 1);
    sixteen.samples[0] = 65535;  // the high byte must survive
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
    RawPng png;
    uint32_t maxValue;
    std::vector<uint16_t> rgb;
};

TEST(PngIo, ReadsEveryFormatAsRgb) {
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
        {"grey1", {3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {1, 0, 1}, {}}, 255, {255, 255, 255, 0, 0, 0, 255, 255, 255}},
        {"grey4", {2, 1, PNG_COLOR_TYPE_GRAY, 4, false, {15, 3}, {}}, 255, {255, 255, 255, 51, 51, 51}},
        {"grey+alpha16", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {40000, 7}, {}}, 65535, {40000, 40000, 40000}},
        {"rgba16 drops alpha", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {1, 2, 65535, 0}, {}}, 65535, {1, 2, 65535}},
        {"palette1", {2, 1, PNG_COLOR_TYPE_PALETTE, 1, false, {1, 0}, {{{9, 8, 7}}, {{200, 100, 50}}}}, 255,
         {200, 100, 50, 9, 8, 7}},
        {"palette2", {2, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {3, 1}, {{{0, 0, 0}}, {{1, 1, 1}}, {{2, 2, 2}}, {{3, 4, 5}}}},
         255, {3, 4, 5, 1, 1, 1}},
        {"palette8 with transparency (tRNS)",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1, 2}, {{{10, 20, 30}}, {{40, 50, 60}}, {{70, 80, 90}}}, {0, 128}},
         255,
         {10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {"palette4 with transparency (tRNS)",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 4, false, {1, 0}, {{{1, 2, 3}}, {{4, 5, 6}}}, {255, 0}},
         255,
         {4, 5, 6, 1, 2, 3}},
        {"grey8 with a transparent grey (tRNS)", {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {7, 200}, {}, {7}}, 255,
         {7, 7, 7, 200, 200, 200}},
        {"grey2 with a transparent grey (tRNS)", {2, 1, PNG_COLOR_TYPE_GRAY, 2, false, {1, 3}, {}, {1}}, 255,
         {85, 85, 85, 255, 255, 255}},
        {"rgb8 with a transparent colour (tRNS)", {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3, 4, 5, 6}, {}, {1, 2, 3}},
         255, {1, 2, 3, 4, 5, 6}},
        {"rgb16 with a transparent colour (tRNS)", {1, 1, PNG_COLOR_TYPE_RGB, 16, false, {9, 300, 65535}, {}, {9, 300, 65535}},
         65535, {9, 300, 65535}},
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

// Interlaced pictures come row by row in pixel order, whatever their size
// (passes left empty by a narrow or short picture) and however few of their
// even rows are held at a time (each further band decodes the file again).
TEST(PngIo, ReadsInterlacedPicturesInPixelOrder) {
    const struct {
        uint32_t width, height;
        int colourType, bitDepth;
        size_t bandBytes;  // kInterlacedBandBytes, or a few rows' worth
    } cases[] = {
        {9, 9, PNG_COLOR_TYPE_RGB, 8, kInterlacedBandBytes},
        {9, 9, PNG_COLOR_TYPE_RGB, 8, 1},            // one even row a band
        {33, 17, PNG_COLOR_TYPE_RGB, 16, 2 * 33 * 6},  // two even rows a band
        {33, 18, PNG_COLOR_TYPE_GRAY, 8, 3 * 33 * 3},
        {1, 1, PNG_COLOR_TYPE_RGB, 8, 1},
        {1, 9, PNG_COLOR_TYPE_RGB, 8, 1},
        {9, 1, PNG_COLOR_TYPE_RGB, 16, 1},
        {2, 2, PNG_COLOR_TYPE_GRAY, 8, 1},
        {17, 5, PNG_COLOR_TYPE_PALETTE, 4, 5 * 3},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " type " +
                     std::to_string(c.colourType) + " depth " + std::to_string(c.bitDepth) + " band " +
                     std::to_string(c.bandBytes));
        RawPng png{c.width, c.height, c.colourType, c.bitDepth, true, {}, {}};
        std::vector<uint16_t> expected;
        const bool grey = c.colourType == PNG_COLOR_TYPE_GRAY, palette = c.colourType == PNG_COLOR_TYPE_PALETTE;
        for (int k = 0; k < 16; ++k)
            png.palette.push_back({static_cast<uint8_t>(k * 16), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k)});
        for (uint32_t k = 0; k < c.width * c.height; ++k) {
            if (palette) {
                const uint16_t index = static_cast<uint16_t>((k * 7) % 16);
                png.samples.push_back(index);
                for (const uint8_t v : png.palette[index]) expected.push_back(v);
            } else if (grey) {
                png.samples.push_back(static_cast<uint16_t>(k % 251));
                expected.insert(expected.end(), 3, static_cast<uint16_t>(k % 251));
            } else {
                for (uint32_t i = 0; i < 3; ++i) {
                    const uint16_t v = static_cast<uint16_t>(c.bitDepth == 16 ? (3 * k + i) * 977 % 65536 : (3 * k + i) % 251);
                    png.samples.push_back(v);
                    expected.push_back(v);
                }
            }
        }
        writeRawPng(dir / "interlaced.png", png);
        if (c.bandBytes == kInterlacedBandBytes) {
            EXPECT_EQ(readPng(dir / "interlaced.png").samples, expected);
        }
        std::FILE* file = std::fopen((dir / "interlaced.png").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fseek(file, 8, SEEK_SET), 0);
        const auto reader = openPng(file, "interlaced.png", true, c.bandBytes);
        std::vector<uint16_t> row(c.width * 3), all;
        for (uint32_t y = 0; y < c.height; ++y) {
            reader->readRow(row.data());
            all.insert(all.end(), row.begin(), row.end());
        }
        EXPECT_EQ(all, expected);
        EXPECT_THROW(reader->readRow(row.data()), ToolError);
    }
}

// Rows written one at a time make the same file content as the picture.
TEST(PngIo, RowByRowWritingAndReading) {
    TempDir dir;
    const Image picture = makeTestPicture(20, 9);
    {
        StagedFile file(dir / "rows.png");
        PngWriter writer(file.stream(), "rows.png", picture.width, picture.height, false);
        for (uint32_t y = 0; y + 1 < picture.height; ++y)
            writer.writeRow(picture.samples.data() + y * picture.width * 3);
        EXPECT_THROW(writer.finish(), ToolError) << "no row may be missing";
        writer.writeRow(picture.samples.data() + (picture.height - 1) * picture.width * 3);
        EXPECT_THROW(writer.writeRow(picture.samples.data()), ToolError) << "no row too many";
        writer.finish();
        file.commit();
    }
    EXPECT_EQ(readPng(dir / "rows.png").samples, picture.samples);
}

// On a thread of its own: the same file, and a failed write reported to the
// caller (here the always-full device).
TEST(PngIo, BackgroundWriterWritesTheSameRowsAndReportsFailures) {
    TempDir dir;
    const Image picture = makeTestPicture(40, 70);  // more rows than the queue holds
    {
        StagedFile file(dir / "rows.png");
        BackgroundPngWriter writer(file.stream(), "rows.png", picture.width, picture.height, false);
        for (uint32_t y = 0; y < picture.height; ++y) {
            std::copy_n(picture.samples.data() + y * picture.width * 3, picture.width * 3, writer.nextRow());
            writer.submit();
        }
        writer.finish();
        file.commit();
    }
    EXPECT_EQ(readPng(dir / "rows.png").samples, picture.samples);

    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    try {
        BackgroundPngWriter writer(full, "full.png", 512, 512, true);
        for (int y = 0; y < 512; ++y) {
            uint16_t* row = writer.nextRow();
            for (int k = 0; k < 512 * 3; ++k) row[k] = static_cast<uint16_t>(k * 977 + y * 131);
            writer.submit();
        }
        writer.finish();
        ADD_FAILURE() << "no error";
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find("full.png: cannot write PNG"), std::string::npos) << e.what();
    }
    std::fclose(full);

    // Rows missing at the end are an error, not a wait.
    std::FILE* scratch = std::tmpfile();
    ASSERT_NE(scratch, nullptr);
    {
        BackgroundPngWriter partial(scratch, "partial.png", 4, 4, false);
        partial.nextRow();
        partial.submit();
        EXPECT_THROW(partial.finish(), ToolError);
    }
    std::fclose(scratch);
}

// Broken files are refused with the file's name in the message.
TEST(PngIo, RefusesMissingForeignAndCorruptFiles) {
    TempDir dir;
    writePngFile(makeTestPicture(16, 16), dir / "good.png");
    const std::string good = readText(dir / "good.png");
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x5A;  // inside the image data: its CRC no longer matches

    const struct {
        const char* name;
        bool exists;
        std::string content;
        const char* expected;
    } cases[] = {
        {"missing.png", false, "", "cannot open"},
        {"empty.png", true, "", "not a PNG"},
        {"text.png", true, "this is not a picture at all", "not a PNG"},
        {"jpeg.png", true, "\xFF\xD8\xFF\xE0 a JPEG header", "not a PNG"},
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
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace lumivex::tool::test
