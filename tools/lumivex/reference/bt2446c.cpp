#include "reference/bt2446c.h"

#include <cmath>
#include <string>

#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

// The luminance of BT.2020 linear RGB (the Y row of its RGB to XYZ matrix).
double bt2020Luminance(const std::array<double, 3>& rgb) {
    return 0.2627 * rgb[0] + 0.6780 * rgb[1] + 0.0593 * rgb[2];
}

std::array<double, 3> transformed(const Matrix3& m, const std::array<double, 3>& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// A matrix with `diagonal` on the diagonal and `other` elsewhere.
Matrix3 symmetric(double diagonal, double other) {
    return {diagonal, other, other, other, diagonal, other, other, other, diagonal};
}

}  // namespace

double bt2446cSdrKnee() { return kBt2446cK2 * std::log(1 - kBt2446cK3) + kBt2446cK4; }

double bt2446cHdrKnee() { return bt2446cSdrKnee() / kBt2446cK1; }

double bt2446cSdrFromHdr(double hdr) {
    const double knee = bt2446cHdrKnee();
    if (hdr < knee) return kBt2446cK1 * hdr;
    return kBt2446cK2 * std::log(hdr / knee - kBt2446cK3) + kBt2446cK4;
}

double bt2446cHdrFromSdr(double sdr) {
    if (sdr < bt2446cSdrKnee()) return sdr / kBt2446cK1;
    return bt2446cHdrKnee() * (std::exp((sdr - kBt2446cK4) / kBt2446cK2) + kBt2446cK3);
}

void checkCrosstalkAlpha(double alpha) {
    if (!(alpha >= 0 && alpha <= 0.33))
        throw ToolError("crosstalk alpha " + std::to_string(alpha) + " is not within 0..0.33");
}

Matrix3 bt2446cCrosstalk(double alpha) {
    checkCrosstalkAlpha(alpha);
    return symmetric(1 - 2 * alpha, alpha);
}

Matrix3 bt2446cInverseCrosstalk(double alpha) {
    checkCrosstalkAlpha(alpha);
    return symmetric((1 - alpha) / (1 - 3 * alpha), -alpha / (1 - 3 * alpha));
}

std::array<double, 3> bt2446cHdrFromSdrPixel(const std::array<double, 3>& sdr, double alpha) {
    const std::array<double, 3> mixed = transformed(bt2446cCrosstalk(alpha), sdr);
    const double y = bt2020Luminance(mixed);
    // Keeping x and y while Y changes scales X, Y, Z and so R, G, B alike.
    const double gain = y > 0 ? bt2446cHdrFromSdr(y) / y : 0.0;
    return transformed(bt2446cInverseCrosstalk(alpha), {mixed[0] * gain, mixed[1] * gain, mixed[2] * gain});
}

}  // namespace lumivex::tool
