// preview --gain-map end to end: the Ultra HDR JPEG read back by the tests'
// own reader (the format's equations) and by exiftool, and compared with the
// light of the LUT's output on the raised panel.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>

#include "media/picture_reader.h"
#include "media/png_io.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"
#include "testing/ultra_hdr_decoding.h"

namespace lumivex::tool::test {
namespace {

constexpr double kOffset = 1.0 / 64;  // the offsets the format recommends
// What the map's JPEG at quality 100 (every quantiser 1, 4:4:4) may move a
// code by. The DCT's coefficients are rounded to whole numbers, which moves
// a pixel by up to about 2 codes (a grey map has nothing else); in colour,
// Y, Cb and Cr are each rounded so, and the way back, B = Y + 1.772 Cb
// (R = Y + 1.402 Cr), enlarges the chroma's share: about 2 + 1.772 x 1.5.
// The sample photographs reach 4.6 and 2.0 codes.
constexpr double kRgbMapJpegCodes = 5, kGreyMapJpegCodes = 2.5;
constexpr uint32_t kPatch = 16;

// The light the raised panel emits for a 16-bit LUT output code, relative to
// SDR white: srgbToLinear(c / 65535) / r (media/hdr_rendition.h, over W).
double engineLight(uint16_t code, double ratio) { return srgbDecode(code / 65535.0) / ratio; }

// Luminance weights of linear BT.709 and of P3 (D65), as published.
std::array<double, 3> luminance(const std::string& gamut) {
    if (gamut == "12") return {0.2290, 0.6917, 0.0793};
    return {0.2126, 0.7152, 0.0722};
}

double dot(const std::array<double, 3>& w, const std::array<double, 3>& v) {
    return w[0] * v[0] + w[1] * v[1] + w[2] * v[2];
}

// exiftool gives numbers of many digits as strings.
double number(const nlohmann::json& v) { return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>(); }

// A chart of flat 16 x 16 patches: a grey ramp, the primaries, white.
Image makeChart() {
    Image chart = Image::blank(16 * kPatch, 3 * kPatch, 255);
    for (uint32_t y = 0; y < chart.height; ++y)
        for (uint32_t x = 0; x < chart.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint32_t px = x / kPatch, py = y / kPatch;
                chart.at(x, y, c) = static_cast<uint16_t>(
                    py == 0 ? 17 * px : py == 1 ? (px % 3 == static_cast<uint32_t>(c) ? 255 : 40) : 255);
            }
    return chart;
}

class GainMapPreview : public ::testing::Test {
protected:
    void SetUp() override {
        writePngFile(makeTestPicture(48, 32), dir / "pic.png");
        writePngFile(makeChart(), dir / "chart.png");
        writeJpeg(dir / "in.jpg", makeTestPicture(48, 32), 90);
    }
    TempDir dir;
};

struct RoundTripCase {
    const char* picture;
    const char* gamut;
    const char* ratio;
    const char* channels;
    const char* resolution;
};

// At the headroom 1 / r the file shows the LUT's output as the raised panel
// emits it, within the map's quantisation: a code is one 255th of the log2
// range, rounded (half a code), moved by the map's JPEG by at most
// kRgbMapJpegCodes (kGreyMapJpegCodes for a map of one channel). At headroom 1 it shows the base as decoded; halfway in
// log2 H, the geometric mean of the two (offsets included).
TEST_F(GainMapPreview, DecodedAtFullHeadroomItIsTheEngineLightAndAtHeadroomOneTheBase) {
    const RoundTripCase cases[] = {
        {"pic.png", "1", "0.5", "3", "full"},      {"pic.png", "12", "0.25", "3", "full"},
        {"pic.png", "1", "0.25", "1", "full"},     {"pic.png", "12", "0.5", "1", "full"},
        {"chart.png", "1", "0.25", "3", "quarter"}, {"chart.png", "12", "0.5", "1", "quarter"},
        {"in.jpg", "1", "0.5", "3", "full"},
        // A photograph (the install script's samples).
        {LUMIVEX_SAMPLE_IMAGES_DIR "/astronaut.png", "1", "0.5", "3", "full"},
        {LUMIVEX_SAMPLE_IMAGES_DIR "/astronaut.png", "12", "0.5", "1", "full"},
    };
    for (const RoundTripCase& k : cases) {
        if (!fs::exists(dir / k.picture)) {
            if (ffmpegRequired()) ADD_FAILURE() << k.picture << " is missing (scripts/install-deps.sh puts it there)";
            continue;
        }
        const std::string label = std::string(k.picture) + " gamut " + k.gamut + " ratio " + k.ratio + " channels " +
                                  k.channels + " " + k.resolution;
        SCOPED_TRACE(label);
        const ProgramRun run = runTool({"preview", k.picture, "--out", "o", "--ratio", k.ratio, "--out-gamut", k.gamut,
                                        "--gain-map", "--gain-map-channels", k.channels, "--gain-map-resolution",
                                        k.resolution},
                                       dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("wrote o.gain-map.jpg (Ultra HDR JPEG"), std::string::npos) << run.out;
        const UltraHdrFile file = readUltraHdr(readText(dir / "o.gain-map.jpg"));
        const Image lut = readPng(dir / "o.preview.png", false);
        const double r = std::stod(k.ratio);
        const bool quarter = std::string(k.resolution) == "quarter", luma = std::string(k.channels) == "1";
        ASSERT_EQ(file.base.width, lut.width);
        ASSERT_EQ(file.base.height, lut.height);
        EXPECT_EQ(file.map.width, quarter ? (lut.width + 1) / 2 : lut.width);
        EXPECT_EQ(file.map.height, quarter ? (lut.height + 1) / 2 : lut.height);
        EXPECT_DOUBLE_EQ(file.parameters.capacityMax, std::log2(1 / r));  // 1 or 2: exact on the fractions
        EXPECT_EQ(file.parameters.capacityMin, 0);
        if (std::string(k.gamut) == "1") {
            // The base is the picture itself, through a JPEG of quality 95
            // (a JPEG picture as it is).
            const Image picture = readPicture(dir / k.picture);
            double sum = 0;
            for (size_t i = 0; i < picture.samples.size(); ++i)
                sum += std::abs(static_cast<int>(picture.samples[i]) - static_cast<int>(file.base.samples[i]));
            EXPECT_LT(sum / static_cast<double>(picture.samples.size()), 2.0);
        }

        double worstCodes = 0, worstRelative = 0, sumRelative = 0;
        size_t count = 0;
        for (uint32_t y = 0; y < lut.height; ++y)
            for (uint32_t x = 0; x < lut.width; ++x) {
                // With a quarter map, only the inside of the chart's flat
                // patches, where the map is flat too.
                if (quarter && (x % kPatch < 3 || x % kPatch > kPatch - 4 || y % kPatch < 3 || y % kPatch > kPatch - 4))
                    continue;
                const std::array<double, 3> full = lightAtHeadroom(file, x, y, 1 / r);
                const std::array<double, 3> one = lightAtHeadroom(file, x, y, 1);
                const std::array<double, 3> half = lightAtHeadroom(file, x, y, std::exp2(std::log2(1 / r) / 2));
                std::array<double, 3> expected{}, base{};
                for (int c = 0; c < 3; ++c) {
                    expected[c] = engineLight(lut.at(x, y, c), r);
                    base[c] = srgbDecode(file.base.at(x, y, c) / 255.0);
                    ASSERT_NEAR(one[c], base[c], 1e-12) << x << "," << y;
                    EXPECT_GE(half[c], std::min(base[c], full[c]) - 1e-12);
                    EXPECT_LE(half[c], std::max(base[c], full[c]) + 1e-12);
                    EXPECT_NEAR((half[c] + kOffset) * (half[c] + kOffset), (base[c] + kOffset) * (full[c] + kOffset),
                                1e-9);
                }
                for (int c = 0; c < (luma ? 1 : 3); ++c) {
                    const double step = (file.parameters.maxLog2[c] - file.parameters.minLog2[c]) / 255;
                    const double got = luma ? dot(luminance(k.gamut), full) : full[c];
                    const double want = luma ? dot(luminance(k.gamut), expected) : expected[c];
                    const double error = std::abs(std::log2((got + kOffset) / (want + kOffset)));
                    // The published luminance weights differ from the
                    // tool's (derived from the primaries) in the 4th digit.
                    const double allowed = (0.5 + (luma ? kGreyMapJpegCodes : kRgbMapJpegCodes)) * step + (luma ? 1e-3 : 0);
                    ASSERT_LE(error, allowed) << x << "," << y << " c" << c;
                    worstCodes = std::max(worstCodes, error / step);
                    worstRelative = std::max(worstRelative, std::abs(got - want) / (want + kOffset));
                    sumRelative += std::abs(got - want) / (want + kOffset);
                    ++count;
                }
            }
        std::printf("%s: log2 error at most %.2f codes; light error at most %.3f%%, mean %.3f%% of (light + 1/64)\n",
                    label.c_str(), worstCodes, 100 * worstRelative, 100 * sumRelative / static_cast<double>(count));
    }
}

// Every hdrgm tag and the MPF index, as exiftool reads them: the format's
// constants, the capacity log2(1 / r), the content's range of log2 gains on
// the 2^-20 grid (worked here from the base and the LUT output), and an MPF
// index that delimits the two images of the file.
TEST_F(GainMapPreview, ExiftoolReadsTheHdrgmTagsAndTheMpfIndexAsWritten) {
    const std::string exiftool = LUMIVEX_EXIFTOOL_PATH;
    if (exiftool.empty()) {
        if (ffmpegRequired()) FAIL() << "exiftool is required here (CI) but was not found at configure time";
        GTEST_SKIP() << "exiftool not found at configure time";
    }
    const ProgramRun run =
        runTool({"preview", "pic.png", "--out", "o", "--ratio", "0.25", "--gain-map", "u.jpg"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string bytes = readText(dir / "u.jpg");
    const ProgramRun primary = runProgram(exiftool, {"-j", "-n", "-struct", "-G1", "u.jpg"}, dir.path());
    ASSERT_EQ(primary.exitCode, 0) << primary.err;
    const nlohmann::json p = nlohmann::json::parse(primary.out).at(0);
    EXPECT_EQ(p.at("ICC_Profile:ProfileDescription"), "sRGB");
    EXPECT_EQ(p.at("MPF0:NumberOfImages"), 2);
    EXPECT_EQ(p.at("MPImage1:MPImageStart"), 0);
    EXPECT_EQ(p.at("MPImage1:MPImageType"), 0x030000);
    const size_t start = p.at("MPImage2:MPImageStart"), length = p.at("MPImage2:MPImageLength");
    EXPECT_EQ(p.at("MPImage1:MPImageLength"), start);
    EXPECT_EQ(start + length, bytes.size());
    EXPECT_EQ(p.at("XMP-hdrgm:Version").dump(), "1.0") << p.dump(1);
    const nlohmann::json directory = p.at("XMP-Container:Directory");
    ASSERT_EQ(directory.size(), 2u) << directory.dump();
    EXPECT_EQ(directory[0].at("Item"), nlohmann::json({{"Semantic", "Primary"}, {"Mime", "image/jpeg"}}));
    EXPECT_EQ(directory[1].at("Item"),
              nlohmann::json({{"Semantic", "GainMap"}, {"Mime", "image/jpeg"}, {"Length", length}}));

    // The gain map's own tags, from the bytes the index points at.
    writeText(dir / "map.jpg", bytes.substr(start, length));
    const ProgramRun map = runProgram(exiftool, {"-j", "-n", "-G1", "map.jpg"}, dir.path());
    ASSERT_EQ(map.exitCode, 0) << map.err;
    const nlohmann::json m = nlohmann::json::parse(map.out).at(0);
    EXPECT_EQ(m.at("File:ImageWidth"), 48);
    EXPECT_EQ(m.at("File:ImageHeight"), 32);
    EXPECT_EQ(m.at("XMP-hdrgm:Version").dump(), "1.0");
    EXPECT_EQ(m.at("XMP-hdrgm:BaseRenditionIsHDR"), false);
    EXPECT_EQ(m.at("XMP-hdrgm:HDRCapacityMin"), 0);
    EXPECT_EQ(m.at("XMP-hdrgm:HDRCapacityMax"), 2);  // log2(1 / 0.25)
    EXPECT_EQ(m.at("XMP-hdrgm:Gamma"), 1);
    EXPECT_EQ(m.at("XMP-hdrgm:OffsetSDR"), 0.015625);
    EXPECT_EQ(m.at("XMP-hdrgm:OffsetHDR"), 0.015625);

    const UltraHdrFile file = readUltraHdr(bytes);
    const Image lut = readPng(dir / "o.preview.png", false);
    for (int c = 0; c < 3; ++c) {
        double low = INFINITY, high = -INFINITY;
        for (uint32_t y = 0; y < lut.height; ++y)
            for (uint32_t x = 0; x < lut.width; ++x) {
                const double g = std::log2((engineLight(lut.at(x, y, c), 0.25) + kOffset) /
                                           (srgbDecode(file.base.at(x, y, c) / 255.0) + kOffset));
                low = std::min(low, g);
                high = std::max(high, g);
            }
        // Three values that are equal are one attribute.
        const auto channel = [&](const nlohmann::json& v) { return number(v.is_array() ? v.at(c) : v); };
        const double grid = std::ldexp(1.0, -20), min = channel(m.at("XMP-hdrgm:GainMapMin")),
                     max = channel(m.at("XMP-hdrgm:GainMapMax"));
        EXPECT_LE(min, low) << c;
        EXPECT_GT(min + grid, low - 1e-12) << c;
        EXPECT_GE(max, high) << c;
        EXPECT_LT(max - grid, high + 1e-12) << c;
        EXPECT_EQ(std::ldexp(min, 20), std::round(std::ldexp(min, 20))) << c;
    }

    // The base of a P3 output is tagged as the P3 preview PNG is.
    ASSERT_EQ(runTool({"preview", "pic.png", "--out", "p3", "--out-gamut", "12", "--gain-map"}, dir.path()).exitCode, 0);
    const ProgramRun p3 = runProgram(exiftool, {"-j", "-G1", "p3.gain-map.jpg"}, dir.path());
    ASSERT_EQ(p3.exitCode, 0) << p3.err;
    EXPECT_EQ(nlohmann::json::parse(p3.out).at(0).at("ICC_Profile:ProfileDescription"), "Display P3");
}

// A ratio of 1 or more leaves nothing to raise: a plain JPEG of the
// picture, one note, and no gain map or its metadata.
TEST_F(GainMapPreview, ARatioOfOneOrMoreWritesAPlainJpegWithANote) {
    for (const char* ratio : {"1", "1.5"}) {
        SCOPED_TRACE(ratio);
        const ProgramRun run = runTool({"preview", "pic.png", "--out", "o", "--ratio", ratio, "--gain-map"}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        size_t notes = 0;
        for (size_t at = run.out.find("note:"); at != std::string::npos; at = run.out.find("note:", at + 1)) ++notes;
        EXPECT_EQ(notes, 1u) << run.out;
        EXPECT_NE(run.out.find("o.gain-map.jpg is a plain JPEG without a gain map\n"), std::string::npos) << run.out;
        const std::string bytes = readText(dir / "o.gain-map.jpg");
        for (const JpegSegment& s : jpegSegments(bytes)) {
            EXPECT_NE(s.payload.compare(0, 4, std::string("MPF\0", 4)), 0);
            EXPECT_EQ(s.payload.find("hdrgm"), std::string::npos);
            EXPECT_EQ(s.payload.find("urn:iso:std:iso:ts:21496"), std::string::npos);
        }
        EXPECT_THROW(readUltraHdr(bytes), std::runtime_error);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
    }
}

// The bytes of a JPEG from its first scan to its end (EOI).
std::string scanOf(const std::string& jpeg) {
    size_t at = 2;
    while (static_cast<unsigned char>(jpeg.at(at + 1)) != 0xDA)
        at += 2 + ((static_cast<unsigned char>(jpeg.at(at + 2)) << 8) | static_cast<unsigned char>(jpeg.at(at + 3)));
    const size_t end = jpeg.rfind("\xFF\xD9");
    return jpeg.substr(at, end + 2 - at);
}

std::string segment(unsigned char marker, const std::string& payload) {
    const size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} +
           payload;
}

// A JPEG picture whose pixels are the ones read is the base byte for byte
// from its scan to its end, with any gain-map metadata of its own and bytes
// after its end dropped; another output gamut, or a picture scaled down,
// makes a new base.
TEST_F(GainMapPreview, AJpegOfTheSamePixelsIsTheBaseAsItIs) {
    const std::string plain = readText(dir / "in.jpg");
    // An old container: XMP and MPF markers after SOI, and bytes after EOI.
    writeText(dir / "old.jpg", plain.substr(0, 2) +
                                   segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x>old-xmp</x>") +
                                   segment(0xE2, std::string("MPF\0", 4) + "old-mpf") + plain.substr(2) + "old-trailer");
    const struct {
        const char* picture;
        std::vector<std::string> options;
        bool asItIs;
    } cases[] = {{"in.jpg", {}, true},
                 {"old.jpg", {}, true},
                 {"in.jpg", {"--out-gamut", "12"}, false},
                 {"in.jpg", {"--fit", "24"}, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.picture) + (k.options.empty() ? "" : " " + k.options[0]));
        std::vector<std::string> args = {"preview", k.picture, "--out", "o", "--gain-map"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        const ProgramRun run = runTool(args, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.find("(the input JPEG as it is)") != std::string::npos, k.asItIs) << run.out;
        const std::string bytes = readText(dir / "o.gain-map.jpg");
        const UltraHdrFile file = readUltraHdr(bytes);
        EXPECT_EQ(scanOf(file.primaryJpeg) == scanOf(plain), k.asItIs);
        EXPECT_EQ(bytes.find("old-"), std::string::npos);
        if (k.asItIs) {
            EXPECT_EQ(file.base.samples, readPicture(dir / "in.jpg").samples);
        }
    }
}

// A gain-map name that does not end in .jpg is refused in one line before
// anything is written; so is the picture itself as the output.
TEST_F(GainMapPreview, ANameOtherThanJpgOrTheInputIsRefused) {
    const std::string before = readText(dir / "in.jpg");
    const struct {
        const char* picture;
        const char* name;
        const char* message;
    } cases[] = {{"pic.png", "u.png", "--gain-map: u.png: Ultra HDR JPEG files end in .jpg"},
                 {"pic.png", "u.jpeg", "--gain-map: u.jpeg: Ultra HDR JPEG files end in .jpg"},
                 {"in.jpg", "in.jpg", "--gain-map: in.jpg is the same file as the picture"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const ProgramRun run = runTool({"preview", k.picture, "--out", "o", "--gain-map", k.name}, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(k.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"chart.png", "in.jpg", "pic.png"}));
    }
    EXPECT_EQ(readText(dir / "in.jpg"), before);
}

}  // namespace
}  // namespace lumivex::tool::test
