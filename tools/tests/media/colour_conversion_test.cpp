// Pictures' own colour information and orientation, read as they are meant
// to be seen: EXIF orientation, an Adobe RGB profile and a gAMA chunk
// converted as Little CMS converts them, CMYK JPEGs; and the tags of the
// PNGs the tool writes.
#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <lcms2.h>
#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/picture_reader.h"
#include "media/png_io.h"
#include "media/srgb.h"
#include "support/tool_error.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// A JPEG through libjpeg: RGB, or CMYK (stored inverted, with Adobe's
// marker, as Adobe's programs write it); with an EXIF orientation when
// `orientation` is not 0.
void writeJpegFile(const fs::path& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& samples,
                   bool cmyk, int orientation) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = width;
    c.image_height = height;
    c.input_components = cmyk ? 4 : 3;
    c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    if (orientation != 0) {
        ExifData* exif = exif_data_new();
        exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_MOTOROLA);
        ExifEntry* entry = exif_entry_new();
        exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
        exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
        exif_set_short(entry->data, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(orientation));
        unsigned char* bytes = nullptr;
        unsigned int size = 0;
        exif_data_save_data(exif, &bytes, &size);
        jpeg_write_marker(&c, JPEG_APP0 + 1, bytes, size);
        std::free(bytes);
        exif_entry_unref(entry);
        exif_data_unref(exif);
    }
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(c.input_components);
    for (uint32_t y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + y * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(file);
}

// A PNG of 8-bit RGB samples with an iCCP profile or a gAMA chunk.
void writeTaggedPng(const fs::path& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                    const std::vector<uint8_t>& icc, double fileGamma) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!icc.empty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, icc.data(), static_cast<png_uint_32>(icc.size()));
    if (fileGamma > 0) png_set_gAMA(png, info, fileGamma);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, rgb.data() + static_cast<size_t>(y) * width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Adobe RGB (1998): its primaries, D65 and the 563/256 power curve.
std::vector<uint8_t> adobeRgbProfile() {
    const cmsCIExyY d65 = {0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Adobe RGB (1998) made in the test");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<std::string> warningsOf(const std::function<void()>& action) {
    std::vector<std::string> warnings;
    setWarningSink([&](const std::string& w) { warnings.push_back(w); });
    try {
        action();
    } catch (...) {
        setWarningSink(nullptr);
        throw;
    }
    setWarningSink(nullptr);
    return warnings;
}

// Four flat quadrants, so that each keeps its colour through the JPEG.
constexpr uint8_t kQuadrants[4][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {250, 250, 250}};
int quadrantOf(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return (x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0);
}

// Each EXIF orientation shows the stored picture turned or mirrored: the
// shown pixel (x, y) is the stored one the orientation names.
TEST(PictureColour, JpegShownAsItsExifOrientationSays) {
    TempDir dir;
    const uint32_t W = 32, H = 16;
    std::vector<uint8_t> rgb;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k) rgb.push_back(kQuadrants[quadrantOf(x, y, W, H)][k]);
    const struct {
        int orientation;
        bool turned;
        // The stored pixel shown at (x, y).
        std::pair<uint32_t, uint32_t> (*stored)(uint32_t x, uint32_t y, uint32_t W, uint32_t H);
    } cases[] = {
        {0, false, [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return std::pair{x, y}; }},
        {1, false, [](uint32_t x, uint32_t y, uint32_t, uint32_t) { return std::pair{x, y}; }},
        {2, false, [](uint32_t x, uint32_t y, uint32_t W, uint32_t) { return std::pair{W - 1 - x, y}; }},
        {3, false, [](uint32_t x, uint32_t y, uint32_t W, uint32_t H) { return std::pair{W - 1 - x, H - 1 - y}; }},
        // 6: stored 90 degrees anticlockwise, shown turned clockwise.
        {6, true, [](uint32_t x, uint32_t y, uint32_t, uint32_t H) { return std::pair{y, H - 1 - x}; }},
        {8, true, [](uint32_t x, uint32_t y, uint32_t W, uint32_t) { return std::pair{W - 1 - y, x}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        writeJpegFile(dir / "o.jpg", W, H, rgb, false, c.orientation);
        const Image shown = readPicture(dir / "o.jpg");
        ASSERT_EQ(shown.width, c.turned ? H : W);
        ASSERT_EQ(shown.height, c.turned ? W : H);
        for (uint32_t y = 0; y < shown.height; y += 3)
            for (uint32_t x = 0; x < shown.width; x += 3) {
                const auto [sx, sy] = c.stored(x, y, W, H);
                const int q = quadrantOf(sx, sy, W, H);
                // Away from the quadrants' edges, where the JPEG blurs.
                if ((sx + 2) % (W / 2) < 4 || (sy + 2) % (H / 2) < 4) continue;
                for (int k = 0; k < 3; ++k) ASSERT_NEAR(shown.at(x, y, k), kQuadrants[q][k], 4) << x << "," << y;
            }
    }
}

// An Adobe RGB PNG comes back as Little CMS converts its profile to sRGB,
// with one note; a neutral grey keeps its lightness (arithmetic: Adobe RGB
// 128 is linear (128/255)^(563/256), encoded again in sRGB).
TEST(PictureColour, AdobeRgbPngIsConvertedAsLittleCmsConvertsIt) {
    TempDir dir;
    const std::vector<uint8_t> icc = adobeRgbProfile();
    std::vector<uint8_t> rgb;
    for (int v = 0; v < 256; v += 5) rgb.insert(rgb.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), 128});
    for (int v = 0; v < 256; v += 5) rgb.insert(rgb.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
    const uint32_t width = static_cast<uint32_t>(rgb.size() / 6);
    writeTaggedPng(dir / "adobe.png", width, 2, rgb, icc, 0);
    Image read;
    const std::vector<std::string> warnings = warningsOf([&] {
        read = readPng(dir / "adobe.png");
        read = readPicture(dir / "adobe.png");  // the same picture again: no second note
    });
    EXPECT_EQ(warnings, std::vector<std::string>{(dir / "adobe.png").string() +
                                                 ": converted to sRGB from its ICC profile 'Adobe RGB (1998) made in the test'"});
    ASSERT_EQ(read.maxValue, 65535u);

    cmsHPROFILE adobe = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(adobe, TYPE_RGB_16, srgb, TYPE_RGB_16, cmsGetHeaderRenderingIntent(adobe), 0);
    int largest = 0, moved = 0;
    for (size_t p = 0; p < read.pixelCount(); ++p) {
        const uint16_t in[3] = {static_cast<uint16_t>(rgb[3 * p] * 257), static_cast<uint16_t>(rgb[3 * p + 1] * 257),
                                static_cast<uint16_t>(rgb[3 * p + 2] * 257)};
        uint16_t expected[3];
        cmsDoTransform(transform, in, expected, 1);
        for (int k = 0; k < 3; ++k) {
            largest = std::max(largest, std::abs(read.samples[3 * p + k] - int{expected[k]}));
            moved = std::max(moved, std::abs(read.samples[3 * p + k] - int{in[k]}));
        }
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(adobe);
    EXPECT_LE(largest, 1) << "16-bit codes";
    const size_t grey = width + 128 / 5 + 1;  // 130 of 255 in the grey row
    const double expected = linearToSrgb(std::pow(130 / 255.0, 563.0 / 256)) * 65535;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(read.samples[3 * grey + k], expected, 257) << k;
    EXPECT_GT(moved, 20 * 257);  // the colours did change: Adobe RGB's green is far outside sRGB
}

// The tool's own P3 and SMPTE-C pictures read back (their cICP chunk first)
// as Little CMS converts those primaries with the sRGB curve to sRGB.
TEST(PictureColour, P3AndSmpteCOutputsReadBackAsTheirColours) {
    TempDir dir;
    Image picture = Image::blank(52, 1, 255);
    for (uint32_t x = 0; x < 52; ++x) {
        picture.at(x, 0, 0) = static_cast<uint16_t>(x * 5);
        picture.at(x, 0, 1) = static_cast<uint16_t>(255 - x * 5);
        picture.at(x, 0, 2) = 128;
    }
    const struct {
        PictureEncoding encoding;
        cmsCIExyYTRIPLE primaries;
        const char* cicp;
    } cases[] = {
        {PictureEncoding::DisplayP3, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, "primaries 12"},
        {PictureEncoding::SmpteC, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}, "primaries 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cicp);
        const fs::path path = dir / (std::string(c.cicp).substr(10) + ".png");  // 12.png, 6.png
        writePngFile(picture, path, c.encoding);
        Image read;
        const std::vector<std::string> warnings = warningsOf([&] { read = readPng(path); });
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(std::string("cICP colour description (") + c.cicp + ", transfer 13)"),
                  std::string::npos)
            << warnings[0];
        const double srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
        cmsToneCurve* curves[3] = {curve, curve, curve};
        const cmsCIExyY d65 = {0.3127, 0.3290, 1};
        cmsHPROFILE source = cmsCreateRGBProfile(&d65, &c.primaries, curves);
        cmsFreeToneCurve(curve);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGB_16, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
        int largest = 0, moved = 0;
        for (uint32_t x = 0; x < 52; ++x) {
            const uint16_t in[3] = {static_cast<uint16_t>(picture.at(x, 0, 0) * 257),
                                    static_cast<uint16_t>(picture.at(x, 0, 1) * 257),
                                    static_cast<uint16_t>(picture.at(x, 0, 2) * 257)};
            uint16_t expected[3];
            cmsDoTransform(transform, in, expected, 1);
            for (int k = 0; k < 3; ++k) {
                largest = std::max(largest, std::abs(read.at(x, 0, k) - int{expected[k]}));
                moved = std::max(moved, std::abs(read.at(x, 0, k) - int{in[k]}));
            }
        }
        cmsDeleteTransform(transform);
        cmsCloseProfile(srgb);
        cmsCloseProfile(source);
        EXPECT_LE(largest, 1) << "16-bit codes";
        EXPECT_GT(moved, 5 * 257);  // the colours did change
    }
}

// A gAMA of 1 (linear samples) is encoded with the sRGB curve; an sRGB
// chunk, or no chunk at all, leaves the samples as they are.
TEST(PictureColour, PngGammaIsConvertedAndSrgbLeftAlone) {
    TempDir dir;
    std::vector<uint8_t> rgb;
    for (int v = 0; v < 256; ++v) rgb.insert(rgb.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v / 2), 7});
    writeTaggedPng(dir / "linear.png", 256, 1, rgb, {}, 1.0);
    Image linear;
    EXPECT_EQ(warningsOf([&] { linear = readPng(dir / "linear.png"); }).size(), 1u);
    for (uint32_t x = 0; x < 256; ++x)
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(linear.at(x, 0, k), linearToSrgb(rgb[3 * x + static_cast<uint32_t>(k)] / 255.0) * 65535, 40)
                << x << " channel " << k;

    Image plain = Image::blank(256, 1, 255);
    for (size_t k = 0; k < rgb.size(); ++k) plain.samples[k] = rgb[k];
    writePngFile(plain, dir / "srgb.png");  // the tool's own output: an sRGB chunk
    Image same;
    EXPECT_TRUE(warningsOf([&] { same = readPng(dir / "srgb.png"); }).empty());
    EXPECT_EQ(same.samples, plain.samples);
    EXPECT_EQ(same.maxValue, 255u);
}

// A CMYK JPEG without a profile: R = (1 - C)(1 - K) and so on, from
// Adobe's inverted samples.
TEST(PictureColour, CmykJpegIsReadAsRgb) {
    TempDir dir;
    const uint8_t inks[][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 128, 0, 64}, {40, 80, 200, 20}, {0, 0, 0, 255}};
    const uint32_t block = 16, W = block * static_cast<uint32_t>(std::size(inks)), H = block;
    std::vector<uint8_t> stored;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            for (int k = 0; k < 4; ++k) stored.push_back(static_cast<uint8_t>(255 - inks[x / block][k]));
    writeJpegFile(dir / "cmyk.jpg", W, H, stored, true, 0);
    Image read;
    EXPECT_EQ(warningsOf([&] { read = readPicture(dir / "cmyk.jpg"); }).size(), 1u);
    ASSERT_EQ(read.maxValue, 65535u);
    for (size_t i = 0; i < std::size(inks); ++i) {
        const double k = 1 - inks[i][3] / 255.0;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(read.at(static_cast<uint32_t>(i) * block + block / 2, block / 2, c),
                        (1 - inks[i][c] / 255.0) * k * 65535, 3 * 257)
                << i << " channel " << c;
    }
}

// What the PNG outputs, 16-bit and 8-bit, say they hold: a cICP chunk
// (primaries 1, 6 or 12, transfer 13 sRGB, matrix 0 RGB, full range) and the
// sRGB chunk with cHRM of BT.709, or for P3 and SMPTE-C codes a profile.
TEST(PictureColour, OutputsAreTaggedWithWhatTheyHold) {
    TempDir dir;
    writePngFile(makeTestPicture(), dir / "in.png");
    const auto tags = [&](const std::string& file) {
        std::FILE* f = std::fopen((dir / file).string().c_str(), "rb");
        EXPECT_NE(f, nullptr);
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_byte cicpName[5] = {'c', 'I', 'C', 'P', 0};
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, cicpName, 1);
        png_read_info(png, info);
        int intent = 0;
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 size = 0;
        std::string tag = png_get_sRGB(png, info, &intent) ? "sRGB" : "";
        if (png_get_iCCP(png, info, &name, &compression, &profile, &size)) tag += std::string("iCCP ") + name;
        double white[2], red[2], green[2], blue[2];
        if (png_get_cHRM(png, info, &white[0], &white[1], &red[0], &red[1], &green[0], &green[1], &blue[0],
                         &blue[1])) {
            char text[64];
            std::snprintf(text, sizeof text, " cHRM %.4f %.4f %.2f %.2f %.2f %.2f %.2f %.2f", white[0], white[1],
                          red[0], red[1], green[0], green[1], blue[0], blue[1]);
            tag += text;
        }
        png_unknown_chunkp chunks = nullptr;
        const int count = png_get_unknown_chunks(png, info, &chunks);
        for (int k = 0; k < count; ++k)
            if (std::memcmp(chunks[k].name, "cICP", 4) == 0 && chunks[k].size == 4)
                for (size_t i = 0; i < 4; ++i) tag += (i == 0 ? " cICP " : "/") + std::to_string(chunks[k].data[i]);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return tag;
    };
    ASSERT_EQ(runTool({"preview", "in.png", "--out", "v"}, dir.path()).exitCode, 0);
    const std::string srgb = "sRGB cHRM 0.3127 0.3290 0.64 0.33 0.30 0.60 0.15 0.06 cICP 1/13/0/1";
    EXPECT_EQ(tags("v.preview.png"), srgb);
    EXPECT_EQ(tags("v.side-by-side.png"), srgb);
    ASSERT_EQ(runTool({"preview", "in.png", "--out", "p3", "--out-gamut", "12"}, dir.path()).exitCode, 0);
    EXPECT_EQ(tags("p3.preview.png"), "iCCP Display P3 cICP 12/13/0/1");
    EXPECT_EQ(tags("p3.side-by-side.png"), srgb);
    ASSERT_EQ(runTool({"preview", "in.png", "--out", "c", "--in-gamut", "5", "--out-gamut", "5"}, dir.path()).exitCode,
              0);
    EXPECT_EQ(tags("c.preview.png"), "iCCP SMPTE-C cICP 6/13/0/1");
    EXPECT_EQ(tags("c.side-by-side.png"), srgb);
    // A pair the engine passes through unconverted holds the input's colours.
    ASSERT_EQ(runTool({"preview", "in.png", "--out", "u", "--out-gamut", "5"}, dir.path()).exitCode, 0);
    EXPECT_EQ(tags("u.preview.png"), srgb);
    ASSERT_EQ(runTool({"apply", "v.cube", "in.png", "-o", "a.png"}, dir.path()).exitCode, 0);
    EXPECT_EQ(tags("a.png"), srgb);
}

}  // namespace
}  // namespace lumivex::tool::test
