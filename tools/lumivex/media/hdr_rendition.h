// The HDR rendition: what the raised panel emits for the LUT's codes, and
// what an ordinary SDR display emits for the original, in absolute light
// (cd/m^2) in BT.2020, encoded with PQ (SMPTE ST 2084) or HLG (BT.2100).
//
// A LUT code c (0..1023, sRGB curve, in the output gamut) on a panel whose
// peak is W / r emits srgbToLinear(c / 1023) x W / r per channel, where W is
// the SDR white luminance and r the brightness ratio given to the engine.
// An SDR display shows sample v at srgbToLinear(v) x W.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivex::tool {

enum class HdrTransfer { Pq, Hlg };

// The reference white of BT.2408, the default SDR white.
constexpr double kDefaultSdrWhite = 203.0;
// The nominal peak of an HLG display.
constexpr double kHlgNominalPeak = 1000.0;

// Row-major 3x3 matrices.
using Matrix3 = std::array<double, 9>;

// The CIE 1931 xy chromaticities of three primaries and a white point.
struct Chromaticities {
    double rx, ry, gx, gy, bx, by, wx, wy;
};
// Those of a gamut code (LUMIVEX_GAMUT_BT709, _SMPTE_C, _P3) and of BT.2020.
Chromaticities chromaticitiesOfGamut(int gamut);
Chromaticities bt2020Chromaticities();

// Linear RGB in primaries `from` to linear RGB in `to`, through CIE XYZ,
// derived in double precision.
Matrix3 rgbToRgbMatrix(const Chromaticities& from, const Chromaticities& to);
// Linear RGB of a gamut code to BT.2020.
Matrix3 gamutToBt2020(int gamut);

// The PQ inverse EOTF: cd/m^2 (0..10000) to a signal 0..1, and back.
double pqFromNits(double nits);
double nitsFromPq(double signal);
// The HLG OETF of BT.2100 on scene light 0..1, and its inverse.
double hlgOetf(double scene);
double hlgInverseOetf(double signal);
// HLG for display light: the inverse of the BT.2100 OOTF (system gamma 1.2,
// nominal peak 1000 cd/m^2, black 0) and then the OETF, for BT.2020 linear
// light in cd/m^2; and the display light a signal gives back.
std::array<double, 3> hlgFromNits(const std::array<double, 3>& nits);
std::array<double, 3> nitsFromHlg(const std::array<double, 3>& signal);

// The most light a transfer holds: PQ's 10000 cd/m^2, HLG's nominal peak.
double transferPeak(HdrTransfer transfer);
// The light of one pixel (BT.2020 cd/m^2, each channel at least 0) as its
// signals give it back: PQ holds up to 10000 cd/m^2 a channel; HLG clips a
// channel whose scene light passes 1 (a neutral above 1000 cd/m^2, a
// saturated primary from about 569). `clipped` says whether any was.
struct EncodedLight {
    std::array<double, 3> nits;
    bool clipped = false;
};
EncodedLight lightAsEncoded(HdrTransfer transfer, const std::array<double, 3>& nits);
// The signals 0..1 of one pixel's light (each channel at least 0).
std::array<double, 3> hdrSignals(HdrTransfer transfer, const std::array<double, 3>& nits);

// The pixels of an output whose light the transfer clipped: how many, of
// how many, and the brightest channel among them before the clip (cd/m^2).
struct ClippedLight {
    uint64_t pixels = 0, of = 0;
    double brightest = 0;
    void add(const ClippedLight& other);
};
// The one-line warning about them, naming the output `name`; empty when no
// pixel was clipped.
std::string clippedLightWarning(const std::string& name, HdrTransfer transfer, const ClippedLight& clipped);

// The bits per sample of the HDR pictures the tool writes.
constexpr int kHdrBits = 12;
constexpr uint16_t kHdrMaxCode = (1 << kHdrBits) - 1;

// Light of one picture in BT.2020 cd/m^2 to full-range HDR codes, keeping
// the content light levels of what it encoded (the light after the
// transfer's clip) and what it clipped.
class HdrEncoder {
public:
    explicit HdrEncoder(HdrTransfer transfer) : transfer_(transfer) {}
    // Encodes one pixel's BT.2020 light into three codes 0..kHdrMaxCode.
    void encode(const std::array<double, 3>& nits, uint16_t* codes);
    HdrTransfer transfer() const { return transfer_; }
    // The largest channel of any pixel encoded, and the largest mean over a
    // picture of each pixel's largest channel (cd/m^2).
    double maxContentLight() const { return maxCll_; }
    double maxFrameAverageLight() const { return maxFall_; }
    const ClippedLight& clipped() const { return clipped_; }
    // Ends a picture: its mean of the pixels' largest channels counts
    // towards maxFrameAverageLight().
    void endPicture();

private:
    HdrTransfer transfer_;
    double maxCll_ = 0, maxFall_ = 0, sum_ = 0;
    uint64_t count_ = 0;
    ClippedLight clipped_;
};

// The engine's output on the raised panel: 16-bit LUT output samples
// (65535 = code 1023) in the output gamut to BT.2020 cd/m^2. Refuses
// (ToolError) a ratio or SDR white that is not positive and finite.
class PanelRendition {
public:
    PanelRendition(int outGamut, double sdrWhite, double ratio);
    std::array<double, 3> nits(const uint16_t* samples) const;
    // The panel's peak, W / r.
    double peak() const { return peak_; }

private:
    Matrix3 toBt2020_;
    double peak_;
    std::vector<double> linear_;  // srgbToLinear(v / 65535) x peak, by v
};

// An ordinary SDR display: sRGB samples 0..maxValue (BT.709 primaries) to
// BT.2020 cd/m^2, peak W.
class SdrRendition {
public:
    SdrRendition(uint32_t maxValue, double sdrWhite);
    std::array<double, 3> nits(const uint16_t* samples) const;

private:
    Matrix3 toBt2020_;
    std::vector<double> linear_;  // srgbToLinear(v / maxValue) x W, by v
};

// Refuses an SDR white or ratio that is not a positive, finite number:
// ToolError "OPTION: TEXT is not ...".
void checkSdrWhite(double sdrWhite);
void checkRatio(double ratio);

}  // namespace lumivex::tool
