#include "cube/lut3d.h"

#include <algorithm>
#include <cmath>

namespace lumivex::tool {
namespace {

// Where `value` lies from min (0) to max (1), clamped to 0..1. Written out
// so that no value gives anything else: NaN (which std::clamp passes
// through) is taken as 0, and either infinity clamps.
double unitPosition(double value, double min, double max) {
    const double t = (value - min) / (max - min);
    if (t > 1.0) return 1.0;
    if (t > 0.0) return t;
    return 0.0;  // 0, below, or NaN
}

// Position of one input component in a grid of `size` points: the lower
// index 0..size-2 and the fraction 0..1 towards the next. p is 0..size-1,
// so the conversion to int is always defined.
void locate(double value, double min, double max, int size, int& index, double& fraction) {
    const double p = unitPosition(value, min, max) * (size - 1);
    index = std::min(static_cast<int>(p), size - 2);
    fraction = p - index;
}

}  // namespace

Lut3d Lut3d::fromCodes(LutView lut) {
    Lut3d table;
    table.size = kGrid;
    table.scale = kMaxCode;
    table.values.resize(kEntries);
    for (size_t i = 0; i < kEntries; ++i)
        table.values[i] = {static_cast<double>(lut[i].r), static_cast<double>(lut[i].g), static_cast<double>(lut[i].b)};
    return table;
}

Lut3d::GridPosition Lut3d::position(double value, int channel) const {
    GridPosition p{};
    locate(value, domainMin[static_cast<size_t>(channel)], domainMax[static_cast<size_t>(channel)], size, p.index,
           p.fraction);
    return p;
}

std::array<double, 3> Lut3d::sample(double r, double g, double b, Interpolation how) const {
    return sampleAt(position(r, 0), position(g, 1), position(b, 2), how);
}

std::array<double, 3> Lut3d::sampleAt(GridPosition r, GridPosition g, GridPosition b, Interpolation how) const {
    const int ir = r.index, ig = g.index, ib = b.index;
    const double fr = r.fraction, fg = g.fraction, fb = b.fraction;
    const auto at = [&](int dr, int dg, int db) -> const std::array<double, 3>& {
        return values[index(ir + dr, ig + dg, ib + db)];
    };

    if (how == Interpolation::Trilinear) {
        std::array<double, 3> out{};
        for (int k = 0; k < 3; ++k) {
            const double c00 = at(0, 0, 0)[k] * (1 - fr) + at(1, 0, 0)[k] * fr;
            const double c10 = at(0, 1, 0)[k] * (1 - fr) + at(1, 1, 0)[k] * fr;
            const double c01 = at(0, 0, 1)[k] * (1 - fr) + at(1, 0, 1)[k] * fr;
            const double c11 = at(0, 1, 1)[k] * (1 - fr) + at(1, 1, 1)[k] * fr;
            const double c0 = c00 * (1 - fg) + c10 * fg;
            const double c1 = c01 * (1 - fg) + c11 * fg;
            out[k] = c0 * (1 - fb) + c1 * fb;
        }
        return out;
    }

    // The tetrahedron runs from the black corner through the corner one step
    // along the largest fraction, then one more along the second largest, to
    // the white corner.
    const std::array<double, 3>& c000 = at(0, 0, 0);
    const std::array<double, 3>& c111 = at(1, 1, 1);
    const std::array<double, 3>* first;
    const std::array<double, 3>* second;
    double w0, w1, w2, w3;
    if (fr > fg) {
        if (fg > fb) {  // r > g > b
            first = &at(1, 0, 0), second = &at(1, 1, 0);
            w0 = 1 - fr, w1 = fr - fg, w2 = fg - fb, w3 = fb;
        } else if (fr > fb) {  // r > b >= g
            first = &at(1, 0, 0), second = &at(1, 0, 1);
            w0 = 1 - fr, w1 = fr - fb, w2 = fb - fg, w3 = fg;
        } else {  // b >= r > g
            first = &at(0, 0, 1), second = &at(1, 0, 1);
            w0 = 1 - fb, w1 = fb - fr, w2 = fr - fg, w3 = fg;
        }
    } else {
        if (fb > fg) {  // b > g >= r
            first = &at(0, 0, 1), second = &at(0, 1, 1);
            w0 = 1 - fb, w1 = fb - fg, w2 = fg - fr, w3 = fr;
        } else if (fb > fr) {  // g >= b > r
            first = &at(0, 1, 0), second = &at(0, 1, 1);
            w0 = 1 - fg, w1 = fg - fb, w2 = fb - fr, w3 = fr;
        } else {  // g >= r >= b
            first = &at(0, 1, 0), second = &at(1, 1, 0);
            w0 = 1 - fg, w1 = fg - fr, w2 = fr - fb, w3 = fb;
        }
    }
    std::array<double, 3> out{};
    for (int k = 0; k < 3; ++k) out[k] = w0 * c000[k] + w1 * (*first)[k] + w2 * (*second)[k] + w3 * c111[k];
    return out;
}

Lut3d Lut3d::resampled(int points, Interpolation how) const {
    Lut3d result;
    result.size = points;
    result.domainMin = domainMin;
    result.domainMax = domainMax;
    result.scale = scale;
    result.values.resize(static_cast<size_t>(points) * points * points);
    const auto input = [&](int channel, int k) {
        return domainMin[static_cast<size_t>(channel)] +
               (domainMax[static_cast<size_t>(channel)] - domainMin[static_cast<size_t>(channel)]) * k / (points - 1);
    };
    for (int b = 0; b < points; ++b)
        for (int g = 0; g < points; ++g)
            for (int r = 0; r < points; ++r)
                result.values[result.index(r, g, b)] = sample(input(0, r), input(1, g), input(2, b), how);
    return result;
}

uint16_t sixteenBitSample(double value, double scale) {
    if (std::isnan(value)) return 0;
    const double x = std::clamp(value, 0.0, scale) * 65535.0 / scale;
    // std::lround for 0..65535, inline: the whole part is exact, and so is
    // the remainder it leaves, so half-way values round up as lround does.
    const long whole = static_cast<long>(x);
    return static_cast<uint16_t>(whole + (x - static_cast<double>(whole) >= 0.5 ? 1 : 0));
}

double Lut1d::sample(double value, int channel) const {
    const size_t c = static_cast<size_t>(channel);
    int index = 0;
    double fraction = 0;
    locate(value, domainMin[c], domainMax[c], size, index, fraction);
    return values[static_cast<size_t>(index)][c] * (1 - fraction) + values[static_cast<size_t>(index) + 1][c] * fraction;
}

VideoLevels videoLevels(int bits) {
    const double step = std::ldexp(1.0, bits - 8);
    const double top = std::ldexp(1.0, bits) - 1;
    return {16 * step / top, 235 * step / top};
}

double CubeTransform::beforeCube(double value, int channel, int inBits) const {
    if (inVideoRange) {
        const VideoLevels v = videoLevels(inBits);
        value = (value - v.black) / (v.white - v.black);
    }
    if (shaper) value = shaper->sample(value, channel);
    return value;
}

std::array<double, 3> CubeTransform::apply(double r, double g, double b, Interpolation how, int inBits,
                                           int outBits) const {
    std::array<double, 3> v = {beforeCube(r, 0, inBits), beforeCube(g, 1, inBits), beforeCube(b, 2, inBits)};
    if (cube) v = cube->sample(v[0], v[1], v[2], how);
    if (outVideoRange) {
        const VideoLevels levels = videoLevels(outBits);
        for (double& x : v) x = levels.black + x * (levels.white - levels.black);
    }
    return v;
}

namespace {

// The bits of samples whose largest value is inMax (255: 8, 65535: 16).
int bitsOf(uint32_t inMax) {
    int bits = 1;
    while (bits < 32 && (uint64_t{1} << bits) - 1 < inMax) ++bits;
    return bits;
}

}  // namespace

LutApplier::LutApplier(const CubeTransform& chain, Interpolation how)
    : cube_(chain.cube ? &*chain.cube : nullptr), chain_(&chain), how_(how) {}

void LutApplier::applyRow(const uint16_t* in, uint32_t inMax, uint16_t* out, uint32_t width) const {
    const double max = inMax;
    const int inBits = bitsOf(inMax);
    const double scale = cube_ != nullptr ? cube_->scale : 1.0;
    // The per-channel start of the chain: video range in and the 1D table.
    const auto before = [&](uint32_t v, int k) {
        return chain_ != nullptr ? chain_->beforeCube(v / max, k, inBits) : v / max;
    };
    const auto finish = [&](std::array<double, 3> v, uint16_t* rgb) {
        if (chain_ != nullptr && chain_->outVideoRange) {
            const VideoLevels levels = videoLevels(16);
            for (double& x : v) x = levels.black + x * (levels.white - levels.black);
        }
        for (int k = 0; k < 3; ++k) rgb[k] = sixteenBitSample(v[static_cast<size_t>(k)], scale);
    };
    if (inMax < kFewInputValues) {
        // Few input values (8-bit pictures and frames): each channel's start
        // of the chain and grid position is looked up, computed once per
        // value as sample() does.
        std::array<std::array<double, kFewInputValues>, 3> starts;
        std::array<std::array<Lut3d::GridPosition, kFewInputValues>, 3> positions;
        for (int k = 0; k < 3; ++k)
            for (uint32_t v = 0; v <= inMax; ++v) {
                starts[static_cast<size_t>(k)][v] = before(v, k);
                if (cube_ != nullptr)
                    positions[static_cast<size_t>(k)][v] = cube_->position(starts[static_cast<size_t>(k)][v], k);
            }
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t r = std::min<uint32_t>(in[3 * x], inMax), g = std::min<uint32_t>(in[3 * x + 1], inMax),
                           b = std::min<uint32_t>(in[3 * x + 2], inMax);
            finish(cube_ != nullptr ? cube_->sampleAt(positions[0][r], positions[1][g], positions[2][b], how_)
                                    : std::array<double, 3>{starts[0][r], starts[1][g], starts[2][b]},
                   out + 3 * x);
        }
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        const std::array<double, 3> v = {before(in[3 * x], 0), before(in[3 * x + 1], 1), before(in[3 * x + 2], 2)};
        finish(cube_ != nullptr ? cube_->sample(v[0], v[1], v[2], how_) : v, out + 3 * x);
    }
}

}  // namespace lumivex::tool
