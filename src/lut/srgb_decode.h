// sRGB decode to linear light, by formula and by table. The plain form rounds
// pow(fma(v, 1/1.055, 0.055/1.055), 2.4) to single precision; the form by
// table computes the power from small tables and short polynomials to within
// about 2^-41.5 relative, and where that lies near a rounding boundary of
// single precision it calls the platform's pow itself. So it equals the plain
// form for every float, whatever that pow's last bits are. The NEON decode
// computes the power another way (powerByMantissa, to within about 2^-47)
// behind the same guard.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace lumivex {

struct DecodeTables {
    double inverseCentre[256];  // 1 / c_i for c_i = 1 + (i + 0.5) / 256
    double log2Centre[256];     // log2(c_i)
    double exp2Step[256];       // 2^(j / 256)
    // For the form by mantissa power (powerByMantissa): u = 2^E m.
    double exponentPower[64];   // [(E + 1023) & 63]: (2^E)^2.4
    double mantissaPower[64];   // [j]: inverseCentre[4 j + 2]^-2.4
#if defined(__aarch64__)
    // The same two side by side for the NEON decode, so that one load
    // fetches both: [j] = {inverseCentre[4 j + 2], mantissaPower[j]}.
    double centreAndPower[64][2];
#endif
};

// The plain form: double precision throughout, rounded to single.
float srgbToLinear(float v);

void buildDecodeTables(DecodeTables& tables);

namespace decode_detail {

inline constexpr double kInvLn2 = 1.4426950408889634;
inline constexpr double kLn2 = 0.6931471805599453;
inline constexpr double kLargeBase = 0x1p40;  // from here on the platform's pow decides
inline constexpr uint64_t kFloatDropped = (uint64_t{1} << 29) - 1;  // the double bits a float drops
inline constexpr uint64_t kFloatHalfway = uint64_t{1} << 28;
// Closer than this to a halfway point, in units of the double's last place
// (2^-32 relative), the table form is not trusted: its error, measured over
// every float, is at most about 1,400 units (2^-41.5 relative), so the margin
// leaves a factor of about 750 for another libm's tables.
inline constexpr uint64_t kTrustMargin = uint64_t{1} << 20;

// u^2.4 for u in [0.055, 2^40), to about 2^-41.5 relative.
inline double powerByTable(const DecodeTables& t, double u) {
    const uint64_t bits = std::bit_cast<uint64_t>(u);
    const int exponent = static_cast<int>(bits >> 52) - 1023;
    const int i = static_cast<int>((bits >> 44) & 255u);
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    // log2(u) = exponent + log2(c_i) + log2(1 + r), |r| < 2^-9.
    const double r = std::fma(m, t.inverseCentre[i], -1.0);
    const double r2 = r * r;
    const double series = (r - 0.5 * r2) + (r2 * r) * (0.3333333333333333 - 0.25 * r);
    const double log2u = (static_cast<double>(exponent) + t.log2Centre[i]) + series * kInvLn2;
    // 2^(2.4 log2 u) = 2^(n / 256) 2^g, |g| <= 1/512.
    const double e = 2.4 * log2u;
    // Round to a whole number by the 1.5 x 2^52 shift, which libm need not do.
    const double n = (e * 256.0 + 0x1.8p52) - 0x1.8p52;
    const double z = (e - n * (1.0 / 256.0)) * kLn2;
    const double z2 = z * z;
    const double q = (1.0 + z) + z2 * (0.5 + z * 0.16666666666666666);
    const int64_t whole = static_cast<int64_t>(n);
    const double y = t.exp2Step[whole & 255] * q;
    return std::bit_cast<double>(std::bit_cast<uint64_t>(y) + (static_cast<uint64_t>(whole >> 8) << 52));
}

// Taylor coefficients of (1 + r)^2.4 beyond the first term.
inline constexpr double kPowC1 = 2.4;
inline constexpr double kPowC2 = 1.68;       // 2.4 x 1.4 / 2
inline constexpr double kPowC3 = 0.224;      // x 0.4 / 3
inline constexpr double kPowC4 = -0.0336;    // x -0.6 / 4
inline constexpr double kPowC5 = 0.010752;   // x -1.6 / 5

// u^2.4 for u in [0.055, 2^40) with no log or exp: u = 2^E m, m in [1, 2)
// with its top six bits j; m = c (1 + r) for c = 1 / inverseCentre[4 j + 2],
// |r| < 2^-6.6, so u^2.4 = (2^E)^2.4 c^2.4 (1 + r)^2.4, the last by five
// terms of its series (the first left out is below 2^-47.7). The NEON decode
// computes this step for step. Indices stay in their tables for any u.
inline double powerByMantissa(const DecodeTables& t, double u) {
    const uint64_t bits = std::bit_cast<uint64_t>(u);
    const unsigned e = static_cast<unsigned>(bits >> 52) & 63u;
    const unsigned j = static_cast<unsigned>(bits >> 46) & 63u;
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const double r = std::fma(m, t.inverseCentre[4 * j + 2], -1.0);
    const double r2 = r * r;
    const double low = std::fma(r, kPowC2, kPowC1);
    const double high = std::fma(r2, kPowC5, std::fma(r, kPowC4, kPowC3));
    const double s = r * std::fma(r2, high, low);
    const double scale = t.exponentPower[e] * t.mantissaPower[j];
    return std::fma(scale, s, scale);
}

}  // namespace decode_detail

// The table form alone: true with the result in out when it is certain,
// false (out untouched) when the platform's pow must decide.
inline bool srgbToLinearIfCertain(const DecodeTables& tables, float v, float& out) {
    using namespace decode_detail;
    const double x = v;
    if (!(x > 0.04045)) {
        out = static_cast<float>(x * 0.07739938080495357);
        return true;
    }
    const double u = std::fma(x, 0.9478672985781991, 0.05213270142180095);
    if (!(u < kLargeBase)) return false;
    const double y = powerByTable(tables, u);
    const uint64_t dropped = std::bit_cast<uint64_t>(y) & kFloatDropped;
    const uint64_t distance = dropped > kFloatHalfway ? dropped - kFloatHalfway : kFloatHalfway - dropped;
    if (distance < kTrustMargin) return false;
    out = static_cast<float>(y);
    return true;
}

// Equals srgbToLinear(v) for every float v.
inline float srgbToLinearByTable(const DecodeTables& tables, float v) {
    float out;
    if (srgbToLinearIfCertain(tables, v, out)) return out;
    return srgbToLinear(v);
}

}  // namespace lumivex
