// Pictures' own colour information and orientation, read as they are meant
// to be seen: EXIF orientation, an Adobe RGB profile and a gAMA chunk
// converted as Little CMS converts them, CMYK JPEGs; and the tags of the
// PNGs the tool writes.
#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <lcms2.h>
#include <png.h>
#include <zlib.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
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

// An RGB profile made by Little CMS from published primaries, white point
// and decoding curve, with a description, as the bytes of an ICC file.
// A profile's bytes, the profile closed.
std::vector<uint8_t> savedAndClosed(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<uint8_t> rgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                                const char* description) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return savedAndClosed(profile);
}

// Adobe RGB (1998): its primaries, D65 and the 563/256 power curve.
std::vector<uint8_t> adobeRgbProfile() {
    return rgbProfile({0.3127, 0.3290, 1}, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                      cmsBuildGamma(nullptr, 563.0 / 256), "Adobe RGB (1998) made in the test");
}

// The colour arithmetic of the published standards, in double, to check the
// conversions against: RGB to XYZ from primaries and white, Bradford's
// adaptation between whites, XYZ to linear sRGB, the sRGB curve.
using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

Vector times(const Matrix& m, const Vector& v) {
    Vector r{};
    for (size_t i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

Matrix times(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

Matrix inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            const size_t a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

Vector xyzOf(double x, double y) { return {x / y, 1, (1 - x - y) / y}; }

// Linear RGB to XYZ: the primaries' XYZ as columns, scaled so that RGB 1 1 1 is the white.
Matrix rgbToXyz(const std::array<double, 8>& xy) {
    const Vector r = xyzOf(xy[2], xy[3]), g = xyzOf(xy[4], xy[5]), b = xyzOf(xy[6], xy[7]);
    const Matrix p = {{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    const Vector s = times(inverse(p), xyzOf(xy[0], xy[1]));
    Matrix m = p;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) m[i][j] *= s[j];
    return m;
}

// Bradford's chromatic adaptation from one white to another.
Matrix bradford(const Vector& from, const Vector& to) {
    const Matrix cone = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Vector a = times(cone, from), b = times(cone, to);
    const Matrix scale = {{{b[0] / a[0], 0, 0}, {0, b[1] / a[1], 0}, {0, 0, b[2] / a[2]}}};
    return times(inverse(cone), times(scale, cone));
}

double srgbEncoded(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

double srgbDecoded(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// The sRGB value (0 to 1, clipped) of an 8-bit colour in an RGB space given
// by its white and primaries (x y each) and its decoding curve.
Vector exactSrgb(const std::array<uint8_t, 3>& code, const std::array<double, 8>& space, double (*decode)(double)) {
    const std::array<double, 8> srgb = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    const Matrix toSrgb = times(inverse(rgbToXyz(srgb)),
                                times(bradford(xyzOf(space[0], space[1]), xyzOf(0.3127, 0.3290)), rgbToXyz(space)));
    const Vector linear = times(toSrgb, Vector{decode(code[0] / 255.0), decode(code[1] / 255.0), decode(code[2] / 255.0)});
    return {srgbEncoded(linear[0]), srgbEncoded(linear[1]), srgbEncoded(linear[2])};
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

// Every 8-bit colour of a grid of 16 codes a channel, the saturated ones
// among them, as pixels: 256 a row, 16 rows.
std::vector<uint8_t> colourGrid() {
    std::vector<uint8_t> rgb;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17)
                rgb.insert(rgb.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
    return rgb;
}

// Largest difference, in 8-bit codes, of a picture read as 16-bit sRGB from
// the exact sRGB of its 8-bit colours.
double largestFromExact(const Image& read, const std::vector<uint8_t>& rgb, const std::array<double, 8>& space,
                        double (*decode)(double)) {
    double largest = 0;
    for (size_t p = 0; p < read.pixelCount(); ++p) {
        const Vector exact = exactSrgb({rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]}, space, decode);
        for (size_t k = 0; k < 3; ++k)
            largest = std::max(largest, std::fabs(read.samples[3 * p + k] / 257.0 - exact[k] * 255));
    }
    return largest;
}

// Pictures with an embedded profile come back as the matrix arithmetic of
// their published primaries, white and curve says, saturated colours too
// (Adobe RGB's and ProPhoto's greens and reds are far outside sRGB, and
// ProPhoto's white is D50); with one note naming the profile.
TEST(PictureColour, EmbeddedProfilesConvertAsTheirPrimariesSay) {
    TempDir dir;
    const struct {
        const char* name;
        std::array<double, 8> space;  // white, red, green, blue: x y
        double (*decode)(double);
        std::vector<uint8_t> icc;
    } cases[] = {
        {"Adobe RGB (1998)", {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06},
         [](double v) { return std::pow(v, 563.0 / 256); }, adobeRgbProfile()},
        // ROMM RGB: E / 16 below 1/32, E^1.8 above.
        {"ProPhoto RGB", {0.3457, 0.3585, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001},
         [](double v) { return v < 1.0 / 32 ? v / 16 : std::pow(v, 1.8); },
         [] {
             const double romm[5] = {1.8, 1, 0, 1.0 / 16, 1.0 / 32};
             return rgbProfile({0.3457, 0.3585, 1}, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                               cmsBuildParametricToneCurve(nullptr, 4, romm), "ProPhoto RGB made in the test");
         }()},
        {"sRGB as its own profile", {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, srgbDecoded, [] {
             const double curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
             return rgbProfile({0.3127, 0.3290, 1}, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}},
                               cmsBuildParametricToneCurve(nullptr, 4, curve), "sRGB made in the test");
         }()},
    };
    const std::vector<uint8_t> rgb = colourGrid();
    const uint32_t width = static_cast<uint32_t>(rgb.size() / 3 / 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTaggedPng(dir / "tagged.png", width, 16, rgb, c.icc, 0);
        Image read;
        const std::vector<std::string> warnings = warningsOf([&] {
            read = readPng(dir / "tagged.png");
            read = readPicture(dir / "tagged.png");  // the same picture again: no second note
        });
        const bool srgb = std::string(c.name).rfind("sRGB", 0) == 0;
        if (srgb) {
            // The same colours: left as they are, without a word.
            EXPECT_TRUE(warnings.empty());
            ASSERT_EQ(read.maxValue, 255u);
            EXPECT_EQ(std::vector<uint16_t>(rgb.begin(), rgb.end()), read.samples);
            continue;
        }
        EXPECT_EQ(warnings, std::vector<std::string>{(dir / "tagged.png").string() +
                                                     ": converted to sRGB from its ICC profile '" + c.name +
                                                     " made in the test'"});
        ASSERT_EQ(read.maxValue, 65535u);
        const double largest = largestFromExact(read, rgb, c.space, c.decode);
        EXPECT_LT(largest, 0.5) << "8-bit codes";
    }
}

// The tool's own P3 and SMPTE-C pictures read back (their cICP chunk first)
// as the matrix arithmetic of those primaries with the sRGB curve says.
TEST(PictureColour, P3AndSmpteCOutputsReadBackAsTheirColours) {
    TempDir dir;
    const std::vector<uint8_t> rgb = colourGrid();
    Image picture = Image::blank(static_cast<uint32_t>(rgb.size() / 3 / 16), 16, 255);
    std::copy(rgb.begin(), rgb.end(), picture.samples.begin());
    const struct {
        PictureEncoding encoding;
        std::array<double, 8> space;
        const char* cicp;
    } cases[] = {
        {encodingOfGamut(LUMIVEX_GAMUT_P3), {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060}, "primaries 12"},
        {encodingOfGamut(LUMIVEX_GAMUT_SMPTE_C), {0.3127, 0.3290, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070}, "primaries 6"},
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
        EXPECT_LT(largestFromExact(read, rgb, c.space, srgbDecoded), 0.5) << "8-bit codes";
    }
}

// A PNG's bytes with chunks put in after its header chunk.
std::string withChunksAfterHeader(const std::string& png, const std::string& chunks) {
    return png.substr(0, 33) + chunks + png.substr(33);
}

// An iCCP chunk holding `profile`, compressed, as the chunk is written.
std::string iccpChunk(const std::vector<uint8_t>& profile) {
    std::vector<Bytef> packed(compressBound(static_cast<uLong>(profile.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    compress(packed.data(), &size, profile.data(), static_cast<uLong>(profile.size()));
    return pngChunk("iCCP", std::string("profile\0\0", 9) + std::string(packed.begin(), packed.begin() + size));
}

// A profile Little CMS makes, with four bytes of its header changed.
std::vector<uint8_t> withHeaderWord(std::vector<uint8_t> profile, size_t at, uint32_t word) {
    for (size_t k = 0; k < 4; ++k) profile[at + k] = static_cast<uint8_t>(word >> (24 - 8 * k));
    return profile;
}

std::vector<uint8_t> greyProfile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return savedAndClosed(profile);
}

// A profile that cannot be used is named as such, in one line, and the
// samples are read as they are stored (as sRGB); in PNG and JPEG alike.
// The colour space word is read as a number, 0xFFFFFFFF too.
TEST(PictureColour, ProfilesThatCannotBeUsedAreSaidToBeUnused) {
    TempDir dir;
    const std::vector<uint8_t> adobe = adobeRgbProfile();
    const std::string readAsSrgb = ": not used; the samples are read as sRGB";
    const struct {
        const char* what;
        std::vector<uint8_t> icc;
        std::string iccp;  // the PNG's chunk, when not the profile's
        std::string warning;
    } cases[] = {
        {"garbage", std::vector<uint8_t>(300, 'x'), "",
         "its ICC profile is not an ICC profile (no 'acsp' signature)" + readAsSrgb},
        {"short", std::vector<uint8_t>(adobe.begin(), adobe.begin() + 100), "",
         "its ICC profile is truncated (100 bytes)" + readAsSrgb},
        {"truncated", std::vector<uint8_t>(adobe.begin(), adobe.begin() + 200), "",
         "its ICC profile is truncated (200 of " + std::to_string(adobe.size()) + " bytes)" + readAsSrgb},
        {"CMYK", withHeaderWord(adobe, 16, 0x434D594B), "", "its ICC profile is for CMYK, not RGB samples" + readAsSrgb},
        {"grey", greyProfile(2.2), "", "its ICC profile is for grey, not RGB samples" + readAsSrgb},
        {"no colour space", withHeaderWord(adobe, 16, 0xFFFFFFFF), "",
         "its ICC profile is for colour space 0xFFFFFFFF, not RGB samples" + readAsSrgb},
        {"unreadable tags", withHeaderWord(adobe, 128, 0xFFFFFFFF), "", "its ICC profile cannot be read" + readAsSrgb},
        {"not deflated", {}, pngChunk("iCCP", std::string("profile\0\0not a zlib stream", 27)),
         "its iCCP chunk does not decompress" + readAsSrgb},
        {"empty chunk", {}, pngChunk("iCCP", ""), "its iCCP chunk is malformed" + readAsSrgb},
    };
    const Image picture = makeTestPicture(16, 8);
    RawPng raw{16, 8, PNG_COLOR_TYPE_RGB, 8, false, picture.samples, {}};
    writeRawPng(dir / "plain.png", raw);
    const std::string plain = readText(dir / "plain.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(dir / "p.png", withChunksAfterHeader(plain, c.iccp.empty() ? iccpChunk(c.icc) : c.iccp));
        Image read;
        EXPECT_EQ(warningsOf([&] { read = readPicture(dir / "p.png"); }),
                  std::vector<std::string>{(dir / "p.png").string() + ": " + c.warning});
        EXPECT_EQ(read.maxValue, 255u);
        EXPECT_EQ(read.samples, picture.samples);
        if (c.icc.empty()) continue;
        JpegOptions options;
        options.icc = c.icc;
        writeJpeg(dir / "p.jpg", picture, options);
        EXPECT_EQ(warningsOf([&] { read = readPicture(dir / "p.jpg"); }),
                  std::vector<std::string>{(dir / "p.jpg").string() + ": " + c.warning});
        EXPECT_EQ(read.maxValue, 255u);
    }
}

// cICP, then an ICC profile, then the sRGB chunk, then gAMA and cHRM: the
// first there decides, whatever the order of the chunks in the file, and
// the note names what the file holds. A grey profile converts a grey
// picture.
TEST(PictureColour, TheFirstColourChunkThereDecides) {
    TempDir dir;
    const std::vector<uint8_t> adobe = adobeRgbProfile();
    const std::vector<uint8_t> rgb = colourGrid();
    const uint32_t width = static_cast<uint32_t>(rgb.size() / 3 / 16);
    RawPng raw{width, 16, PNG_COLOR_TYPE_RGB, 8, false, std::vector<uint16_t>(rgb.begin(), rgb.end()), {}};
    writeRawPng(dir / "plain.png", raw);
    const std::string plain = readText(dir / "plain.png");
    const std::string srgbChunk = pngChunk("sRGB", std::string(1, '\0'));
    const std::string adobeNote = "converted to sRGB from its ICC profile 'Adobe RGB (1998) made in the test'";
    const std::array<double, 8> adobeSpace = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
    const struct {
        const char* what;
        std::string chunks;
        std::string note;  // empty: read as stored
    } cases[] = {
        {"sRGB before the profile", srgbChunk + iccpChunk(adobe), adobeNote},
        {"the profile before sRGB", iccpChunk(adobe) + srgbChunk, adobeNote},
        {"sRGB alone", srgbChunk, ""},
        {"sRGB before gAMA", srgbChunk + pngChunk("gAMA", std::string("\0\1\x86\xA0", 4)), ""},
        {"cICP BT.709 sRGB before the profile", pngChunk("cICP", std::string("\1\15\0\1", 4)) + iccpChunk(adobe), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(dir / "p.png", withChunksAfterHeader(plain, c.chunks));
        Image read;
        const std::vector<std::string> warnings = warningsOf([&] { read = readPicture(dir / "p.png"); });
        if (c.note.empty()) {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
            EXPECT_EQ(read.samples, raw.samples);
            continue;
        }
        EXPECT_EQ(warnings, std::vector<std::string>{(dir / "p.png").string() + ": " + c.note});
        EXPECT_LT(largestFromExact(read, rgb, adobeSpace, [](double v) { return std::pow(v, 563.0 / 256); }), 0.5);
    }

    // Grey samples through a grey profile (linear: each comes back as the
    // sRGB code of its linear light) or through an RGB one, as R = G = B;
    // a CMYK profile is not for them.
    RawPng grey{256, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}};
    for (uint16_t v = 0; v < 256; ++v) grey.samples.push_back(v);
    writeRawPng(dir / "grey.png", grey);
    const std::string greyPlain = readText(dir / "grey.png");
    const struct {
        const char* what;
        std::vector<uint8_t> icc;
        std::function<double(uint8_t)> expected;  // 8-bit codes; null: left as it is, with a warning
    } greyCases[] = {
        {"linear grey profile", greyProfile(1.0), [](uint8_t v) { return srgbEncoded(v / 255.0) * 255; }},
        {"Adobe RGB profile", adobe,
         [&](uint8_t v) {
             return exactSrgb({v, v, v}, adobeSpace, [](double e) { return std::pow(e, 563.0 / 256); })[0] * 255;
         }},
        {"CMYK profile", withHeaderWord(adobe, 16, 0x434D594B), nullptr},
    };
    for (const auto& c : greyCases) {
        SCOPED_TRACE(c.what);
        writeText(dir / "grey.png", withChunksAfterHeader(greyPlain, iccpChunk(c.icc)));
        Image read;
        const std::vector<std::string> warnings = warningsOf([&] { read = readPicture(dir / "grey.png"); });
        ASSERT_EQ(warnings.size(), 1u);
        if (!c.expected) {
            EXPECT_EQ(warnings[0], (dir / "grey.png").string() +
                                       ": its ICC profile is for CMYK, not grey samples: not used; the samples are "
                                       "read as sRGB");
            ASSERT_EQ(read.maxValue, 255u);
            for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(read.at(x, 0, 1), x);
            continue;
        }
        ASSERT_EQ(read.maxValue, 65535u);
        for (uint32_t x = 0; x < 256; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(read.at(x, 0, k) / 257.0, c.expected(static_cast<uint8_t>(x)), 0.5) << x;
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
