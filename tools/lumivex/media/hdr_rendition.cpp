#include "media/hdr_rendition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lumivex.h"
#include "media/srgb.h"
#include "support/number_text.h"
#include "support/tool_error.h"

namespace lumivex::tool {

Chromaticities chromaticitiesOfGamut(int gamut) { return gamutRow(gamut).primaries; }

Chromaticities bt2020Chromaticities() { return {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290}; }

namespace {

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return m;
}

Matrix3 invert(const Matrix3& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

// RGB to XYZ: the primaries' XYZ (Y = 1) as columns, each scaled so that
// RGB 1,1,1 gives the white point at Y = 1.
Matrix3 rgbToXyz(const Chromaticities& c) {
    const auto column = [](double x, double y) { return std::array<double, 3>{x / y, 1.0, (1 - x - y) / y}; };
    const auto r = column(c.rx, c.ry), g = column(c.gx, c.gy), b = column(c.bx, c.by), w = column(c.wx, c.wy);
    const Matrix3 p{r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    const Matrix3 pi = invert(p);
    const double s[3] = {pi[0] * w[0] + pi[1] * w[1] + pi[2] * w[2], pi[3] * w[0] + pi[4] * w[1] + pi[5] * w[2],
                         pi[6] * w[0] + pi[7] * w[1] + pi[8] * w[2]};
    Matrix3 m = p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[3 * i + j] *= s[j];
    return m;
}

std::array<double, 3> apply(const Matrix3& m, double r, double g, double b) {
    return {m[0] * r + m[1] * g + m[2] * b, m[3] * r + m[4] * g + m[5] * b, m[6] * r + m[7] * g + m[8] * b};
}

// The PQ constants of ST 2084.
constexpr double kM1 = 2610.0 / 16384, kM2 = 2523.0 / 4096 * 128, kC1 = 3424.0 / 4096, kC2 = 2413.0 / 4096 * 32,
                 kC3 = 2392.0 / 4096 * 32;
// The HLG constants of BT.2100.
constexpr double kHlgA = 0.17883277, kHlgB = 0.28466892, kHlgC = 0.55991073;
constexpr double kHlgGamma = 1.2;

}  // namespace

Matrix3 rgbToRgbMatrix(const Chromaticities& from, const Chromaticities& to) {
    return multiply(invert(rgbToXyz(to)), rgbToXyz(from));
}

Matrix3 gamutToBt2020(int gamut) { return rgbToRgbMatrix(chromaticitiesOfGamut(gamut), bt2020Chromaticities()); }

double pqFromNits(double nits) {
    const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), kM1);
    return std::pow((kC1 + kC2 * y) / (1 + kC3 * y), kM2);
}

double nitsFromPq(double signal) {
    const double e = std::pow(std::clamp(signal, 0.0, 1.0), 1 / kM2);
    return 10000.0 * std::pow(std::max(e - kC1, 0.0) / (kC2 - kC3 * e), 1 / kM1);
}

double hlgOetf(double scene) {
    const double e = std::clamp(scene, 0.0, 1.0);
    if (e <= 1.0 / 12) return std::sqrt(3 * e);
    return kHlgA * std::log(12 * e - kHlgB) + kHlgC;
}

double hlgInverseOetf(double signal) {
    const double e = std::clamp(signal, 0.0, 1.0);
    if (e <= 0.5) return e * e / 3;
    return (std::exp((e - kHlgC) / kHlgA) + kHlgB) / 12;
}

// The OOTF scales scene light by Lw x Ys^(gamma - 1), Ys the scene
// luminance; its inverse divides display light by the same factor.
std::array<double, 3> hlgFromNits(const std::array<double, 3>& nits) {
    const double yd = 0.2627 * nits[0] + 0.6780 * nits[1] + 0.0593 * nits[2];
    std::array<double, 3> signal{0, 0, 0};
    if (yd <= 0) return signal;
    const double ys = std::pow(yd / kHlgNominalPeak, 1 / kHlgGamma);
    const double scale = kHlgNominalPeak * std::pow(ys, kHlgGamma - 1);
    for (int c = 0; c < 3; ++c) signal[c] = hlgOetf(std::max(nits[c], 0.0) / scale);
    return signal;
}

std::array<double, 3> nitsFromHlg(const std::array<double, 3>& signal) {
    std::array<double, 3> scene{};
    for (int c = 0; c < 3; ++c) scene[c] = hlgInverseOetf(signal[c]);
    const double ys = 0.2627 * scene[0] + 0.6780 * scene[1] + 0.0593 * scene[2];
    const double scale = ys > 0 ? kHlgNominalPeak * std::pow(ys, kHlgGamma - 1) : 0;
    return {scene[0] * scale, scene[1] * scale, scene[2] * scale};
}

double transferPeak(HdrTransfer transfer) { return transfer == HdrTransfer::Pq ? 10000.0 : kHlgNominalPeak; }

namespace {

// The brightest channel below which HLG clips no colour: a channel's scene
// light is its display light over 1000 (Yd / 1000)^(1/6), and Yd is at
// least 0.0593 of any channel (blue's weight), so a channel clips only
// above 1000 x 0.0593^(1/5) = 568.3 cd/m^2.
constexpr double kHlgNoClipBelow = 568.0;

}  // namespace

EncodedLight lightAsEncoded(HdrTransfer transfer, const std::array<double, 3>& nits) {
    EncodedLight result{{std::max(nits[0], 0.0), std::max(nits[1], 0.0), std::max(nits[2], 0.0)}, false};
    std::array<double, 3>& light = result.nits;
    const double top = std::max({light[0], light[1], light[2]});
    if (transfer == HdrTransfer::Pq) {
        if (top <= 10000.0) return result;
        for (double& v : light) v = std::min(v, 10000.0);
        result.clipped = true;
        return result;
    }
    if (top < kHlgNoClipBelow) return result;
    const double yd = 0.2627 * light[0] + 0.6780 * light[1] + 0.0593 * light[2];
    const double scale = kHlgNominalPeak * std::pow(std::pow(yd / kHlgNominalPeak, 1 / kHlgGamma), kHlgGamma - 1);
    // A scene light of 1 within rounding is the peak itself, not a clip.
    if (top <= scale * (1 + 1e-9)) return result;
    light = nitsFromHlg(hlgFromNits(light));
    result.clipped = true;
    return result;
}

std::array<double, 3> hdrSignals(HdrTransfer transfer, const std::array<double, 3>& nits) {
    const std::array<double, 3> light{std::max(nits[0], 0.0), std::max(nits[1], 0.0), std::max(nits[2], 0.0)};
    if (transfer == HdrTransfer::Hlg) return hlgFromNits(light);
    return {pqFromNits(light[0]), pqFromNits(light[1]), pqFromNits(light[2])};
}

void ClippedLight::add(const ClippedLight& other) {
    pixels += other.pixels;
    of += other.of;
    brightest = std::max(brightest, other.brightest);
}

std::string clippedLightWarning(const std::string& name, HdrTransfer transfer, const ClippedLight& clipped) {
    if (clipped.pixels == 0) return "";
    const double share = clipped.of > 0 ? 100.0 * static_cast<double>(clipped.pixels) / static_cast<double>(clipped.of) : 0;
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s: light up to %.0f cd/m^2 in %.3g%% of the pixels is beyond what %s holds (%s %.0f cd/m^2): "
                  "clipped, and the light levels and mastering display state the light written",
                  name.c_str(), clipped.brightest, share, transfer == HdrTransfer::Pq ? "PQ" : "HLG",
                  transfer == HdrTransfer::Pq ? "a peak of" : "a nominal peak of", transferPeak(transfer));
    return text;
}

void checkSdrWhite(double sdrWhite) {
    if (!std::isfinite(sdrWhite) || sdrWhite <= 0)
        throw ToolError("--sdr-white: " + doubleText(sdrWhite) +
                        " is not a positive, finite luminance (cd/m^2 of SDR white, e.g. 203)");
}

void checkRatio(double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0)
        throw ToolError("--ratio: " + doubleText(ratio) +
                        " is not a positive, finite number: the ratio is SDR white over the display's peak");
}

PanelRendition::PanelRendition(int outGamut, double sdrWhite, double ratio)
    : toBt2020_(gamutToBt2020(outGamut)), peak_(0) {
    checkSdrWhite(sdrWhite);
    checkRatio(ratio);
    peak_ = sdrWhite / ratio;
    linear_.resize(65536);
    for (size_t v = 0; v < linear_.size(); ++v) linear_[v] = srgbToLinear(static_cast<double>(v) / 65535.0) * peak_;
}

std::array<double, 3> PanelRendition::nits(const uint16_t* samples) const {
    return apply(toBt2020_, linear_[samples[0]], linear_[samples[1]], linear_[samples[2]]);
}

SdrRendition::SdrRendition(uint32_t maxValue, double sdrWhite) : toBt2020_(gamutToBt2020(LUMIVEX_GAMUT_BT709)) {
    checkSdrWhite(sdrWhite);
    linear_.resize(maxValue + 1);
    for (uint32_t v = 0; v <= maxValue; ++v) linear_[v] = srgbToLinear(static_cast<double>(v) / maxValue) * sdrWhite;
}

std::array<double, 3> SdrRendition::nits(const uint16_t* samples) const {
    return apply(toBt2020_, linear_[samples[0]], linear_[samples[1]], linear_[samples[2]]);
}

}  // namespace lumivex::tool
