// preview --hdr end to end: the AVIF files decoded back through libavif and
// their light compared with the rendition's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>

#include "cube/cube_file.h"
#include "lumivex.h"
#include "media/avif_io.h"
#include "media/hdr_rendition.h"
#include "media/png_io.h"
#include "media/side_by_side.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

constexpr uint32_t kPatch = 16;

double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// A chart of flat 16x16 patches: a grey ramp of 16 steps (0, 17, .. 255),
// then red, green, blue and black, then white (code 255) across.
Image makeChart() {
    Image chart = Image::blank(16 * kPatch, 3 * kPatch, 255);
    for (uint32_t y = 0; y < chart.height; ++y)
        for (uint32_t x = 0; x < chart.width; ++x) {
            const uint32_t px = x / kPatch, py = y / kPatch;
            for (int c = 0; c < 3; ++c) {
                uint16_t v = 0;
                if (py == 0) v = static_cast<uint16_t>(17 * px);
                if (py == 1 && px < 3) v = static_cast<uint16_t>(c == static_cast<int>(px) ? 255 : 0);
                if (py == 2) v = 255;
                chart.at(x, y, c) = v;
            }
        }
    return chart;
}

// The light a decoded code stands for, per channel.
std::array<double, 3> decodedNits(const HdrPicture& p, uint32_t x, uint32_t y, HdrTransfer transfer) {
    const uint16_t* s = p.codes.data() + (static_cast<size_t>(y) * p.width + x) * 3;
    std::array<double, 3> signal{};
    for (int c = 0; c < 3; ++c) signal[c] = s[c] / static_cast<double>(kHdrMaxCode);
    if (transfer == HdrTransfer::Hlg) return nitsFromHlg(signal);
    return {nitsFromPq(signal[0]), nitsFromPq(signal[1]), nitsFromPq(signal[2])};
}

double reported(const std::string& out, const std::string& what) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(what + " ([0-9.]+)"))) return -1;
    return std::stod(m[1]);
}

class HdrPreview : public ::testing::Test {
protected:
    void SetUp() override { writePngFile(makeChart(), dir / "chart.png"); }
    TempDir dir;
};

struct WhiteCase {
    const char* transfer;
    const char* ratio;
    double r;
    const char* sdrWhite;
    bool clips;  // the patch's light is beyond what the transfer holds
};

// The white patch on the raised panel: srgbToLinear(c / 1023) x W / r for
// the LUT code c that white (the LUT's last node) received, within one code,
// or where that is beyond what the transfer holds (HLG's 1000 cd/m^2, PQ's
// 10000) clipped to it, with one warning naming the output, the light and
// the share of the pixels above it (the patch, a quarter of the chart), and
// MaxCLL the light written.
TEST_F(HdrPreview, TheWhitePatchEmitsItsLutCodeTimesSdrWhiteOverTheRatio) {
    const WhiteCase cases[] = {{"pq", "0.5", 0.5, "203", false},   {"pq", "0.25", 0.25, "203", false},
                               {"hlg", "0.5", 0.5, "203", false},  {"hlg", "0.25", 0.25, "203", false},
                               {"hlg", "0.5", 0.5, "600", true},   {"hlg", "0.25", 0.25, "400", true},
                               {"pq", "0.5", 0.5, "6000", true},   {"pq", "0.5", 0.5, "4000", false}};
    for (const WhiteCase& w : cases) {
        SCOPED_TRACE(std::string(w.transfer) + " ratio " + w.ratio + " SDR white " + w.sdrWhite);
        const double white = std::stod(w.sdrWhite);
        const ProgramRun run = runTool({"preview", "chart.png", "--out", "c", "--ratio", w.ratio, "--hdr", w.transfer,
                                        "--sdr-white", w.sdrWhite},
                                       dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const LutCodes lut = codesFromCube(readCubeFile(dir / "c.cube"), "c.cube");
        const LutEntry top = lut[kEntries - 1];
        const HdrTransfer transfer = std::string(w.transfer) == "pq" ? HdrTransfer::Pq : HdrTransfer::Hlg;
        const AvifContents avif = readAvif(dir / "c.hdr.avif");
        const std::array<double, 3> got = decodedNits(avif.picture, 8 * kPatch, 2 * kPatch + 8, transfer);
        const uint32_t codes[3] = {top.r, top.g, top.b};
        ASSERT_EQ(top.r, top.g);
        ASSERT_EQ(top.g, top.b);
        const double holds = transfer == HdrTransfer::Pq ? 10000 : 1000;
        const auto light = [&](double code) { return srgbDecode(std::clamp(code, 0.0, 1023.0) / 1023) * white / w.r; };
        for (int c = 0; c < 3; ++c) {
            const double unclipped = light(codes[c]);
            ASSERT_EQ(unclipped > holds, w.clips) << unclipped;
            const double step = std::max(light(codes[c] + 1.0) - unclipped, unclipped - light(codes[c] - 1.0));
            EXPECT_NEAR(got[c], std::min(unclipped, holds), w.clips ? holds * 1e-3 : step) << "channel " << c;
        }
        // White, the brightest light, is beyond it in the white row and the
        // ramp's last step, 17 of the 48 patches (a saturated primary may
        // be too).
        std::smatch m;
        const std::regex warning("c\\.hdr\\.avif: light up to ([0-9]+) cd/m\\^2 in ([0-9.]+)% of the pixels is beyond "
                                 "what " + std::string(transfer == HdrTransfer::Pq ? "PQ" : "HLG") + " holds");
        ASSERT_EQ(std::regex_search(run.err, m, warning), w.clips) << run.err;
        if (w.clips) {
            EXPECT_NEAR(std::stod(m[1]), light(codes[0]), 0.5);
            EXPECT_GE(std::stod(m[2]), 100.0 * 17 / 48 - 0.05);
            EXPECT_LE(std::stod(m[2]), 100.0 * 20 / 48 + 0.05);
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << "one line for each picture";
        }
        EXPECT_EQ(run.err.find("c.hdr-side-by-side.avif: light up to") != std::string::npos, w.clips) << run.err;
        std::printf("white patch, %s, ratio %s: code %u, expected %.2f cd/m^2, decoded %.2f cd/m^2\n", w.transfer,
                    w.ratio, codes[0], srgbDecode(codes[0] / 1023.0) * white / w.r, got[0]);
        // MaxCLL: the brightest written pixel's largest channel, within one
        // output code at that level.
        double brightest = 0;
        for (uint32_t y = 0; y < avif.picture.height; ++y)
            for (uint32_t x = 0; x < avif.picture.width; ++x)
                for (double v : decodedNits(avif.picture, x, y, transfer)) brightest = std::max(brightest, v);
        const double maxCll = reported(run.out, "MaxCLL");
        const double codeStep = transfer == HdrTransfer::Pq
                                    ? nitsFromPq(pqFromNits(brightest) + 1.0 / kHdrMaxCode) - brightest
                                    : brightest * 0.01;
        EXPECT_NEAR(maxCll, brightest, codeStep + 0.5) << run.out;  // the report rounds to whole cd/m^2
    }
}

// Every tag reads back as written: BT.2020, PQ or HLG, BT.2020 NCL, full
// range, 12-bit 4:4:4.
TEST_F(HdrPreview, TheAvifFilesAreTaggedAsTheyAreWritten) {
    const struct {
        const char* transfer;
        int tc;
    } cases[] = {{"pq", 16}, {"hlg", 18}};
    for (const auto& t : cases) {
        const ProgramRun run = runTool({"preview", "chart.png", "--out", t.transfer, "--hdr", t.transfer}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const std::string suffix : {".hdr.avif", ".hdr-side-by-side.avif"}) {
            const AvifContents avif = readAvif(dir / (std::string(t.transfer) + suffix));
            EXPECT_EQ(avif.colourPrimaries, 9) << suffix;
            EXPECT_EQ(avif.transferCharacteristics, t.tc) << suffix;
            EXPECT_EQ(avif.matrixCoefficients, 9) << suffix;
            EXPECT_TRUE(avif.fullRange) << suffix;
            EXPECT_TRUE(avif.yuv444) << suffix;
            EXPECT_EQ(avif.depth, 12u) << suffix;
        }
    }
    // --hdr alone is PQ.
    const ProgramRun run = runTool({"preview", "chart.png", "--out", "d", "--hdr"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readAvif(dir / "d.hdr.avif").transferCharacteristics, 16);
}

// SDR light of an 8-bit sample on an ordinary display, in BT.2020.
std::array<double, 3> sdrNits(const Image& picture, uint32_t x, uint32_t y, double white) {
    const Matrix3 m = gamutToBt2020(LUMIVEX_GAMUT_BT709);
    double l[3];
    for (int c = 0; c < 3; ++c) l[c] = srgbDecode(picture.at(x, y, c) / 255.0) * white;
    return {m[0] * l[0] + m[1] * l[1] + m[2] * l[2], m[3] * l[0] + m[4] * l[1] + m[5] * l[2],
            m[6] * l[0] + m[7] * l[1] + m[8] * l[2]};
}

// Pass-through (status 0 keeps the identity LUT, ratio 1): the grey ramp on
// the panel is the SDR rendition, within one LUT code. The side-by-side's
// left half is the SDR rendition, its halves the picture's size under a band
// of labels.
TEST_F(HdrPreview, PassThroughIsTheSdrRenditionAndTheLeftHalfIsSdr) {
    const double white = 150;
    const ProgramRun run = runTool(
        {"preview", "chart.png", "--out", "p", "--status", "0", "--ratio", "1", "--hdr", "--sdr-white", "150"},
        dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Image chart = makeChart();
    const AvifContents avif = readAvif(dir / "p.hdr.avif");
    const AvifContents side = readAvif(dir / "p.hdr-side-by-side.avif");
    const HdrSideBySideLayout layout = hdrSideBySideLayout(chart.width, chart.height);
    ASSERT_EQ(side.picture.width, 2 * chart.width + sideBySideGap(chart.width));
    ASSERT_EQ(side.picture.height, chart.height + layout.band);
    ASSERT_GT(layout.band, 0u);
    for (uint32_t step = 0; step < 16; ++step) {
        const uint32_t x = step * kPatch + 8, y = 8;
        const double v = chart.at(x, y, 0) / 255.0;
        const double expected = srgbDecode(v) * white;
        const double codeStep = std::max(srgbDecode(std::min(1.0, v + 1.0 / 1023)) - srgbDecode(v),
                                         srgbDecode(v) - srgbDecode(std::max(0.0, v - 1.0 / 1023))) *
                                    white +
                                1e-3;
        for (double n : decodedNits(avif.picture, x, y, HdrTransfer::Pq)) EXPECT_NEAR(n, expected, codeStep) << step;
    }
    // The left half, pixel for pixel, within one 12-bit code of the SDR
    // rendition's PQ codes.
    int worst = 0;
    for (uint32_t y = 0; y < chart.height; ++y)
        for (uint32_t x = 0; x < chart.width; ++x) {
            const std::array<double, 3> nits = sdrNits(chart, x, y, white);
            const uint16_t* got = side.picture.codes.data() + layout.left(x, y);
            for (int c = 0; c < 3; ++c) {
                const long expected = std::lround(pqFromNits(std::max(nits[c], 0.0)) * kHdrMaxCode);
                worst = std::max(worst, static_cast<int>(std::labs(got[c] - expected)));
            }
        }
    EXPECT_LE(worst, 1);
    // Each half's label: pixels at SDR white in the band above it.
    const auto labelled = [&](uint32_t from, uint32_t to) {
        const long whiteCode = std::lround(pqFromNits(white) * kHdrMaxCode);
        for (uint32_t y = 0; y < layout.band; ++y)
            for (uint32_t x = from; x < to; ++x)
                if (std::labs(side.picture.codes[(static_cast<size_t>(y) * side.picture.width + x) * 3 + 1] -
                              whiteCode) <= 1)
                    return true;
        return false;
    };
    EXPECT_TRUE(labelled(0, chart.width));
    EXPECT_TRUE(labelled(chart.width + layout.gap, side.picture.width));
}

// A bad SDR white or ratio: one line, status 1, no file written.
TEST_F(HdrPreview, RefusesABadSdrWhiteOrRatioAndWritesNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"--sdr-white", "0"}, {"--sdr-white", "nan"}, {"--sdr-white", "-5"}, {"--sdr-white", "inf"},
        {"--ratio", "0"},     {"--ratio", "-0.5"}};
    for (const auto& bad : cases) {
        std::vector<std::string> args{"preview", "chart.png", "--hdr", "hlg"};
        args.insert(args.end(), bad.begin(), bad.end());
        const ProgramRun run = runTool(args, dir.path());
        EXPECT_EQ(run.exitCode, 1) << bad[0] << " " << bad[1];
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(bad[0]), std::string::npos) << run.err;
        EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"chart.png"}) << bad[0] << " " << bad[1];
    }
    const ProgramRun run = runTool({"preview", "chart.png", "--hdr", "hdr10"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"chart.png"});
}

}  // namespace
}  // namespace lumivex::tool::test
