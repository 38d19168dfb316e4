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

#include "media/gamut_table.h"

namespace lumivex::tool {

enum class HdrTransfer { Pq, Hlg };

// The reference white of BT.2408, the default SDR white.
constexpr double kDefaultSdrWhite = 203.0;
// The nominal peak of an HLG display.
constexpr double kHlgNominalPeak = 1000.0;

// Row-major 3x3 matrices.
using Matrix3 = std::array<double, 9>;

// Those of a gamut code (its row of media/gamut_table.h) and of BT.2020.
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
