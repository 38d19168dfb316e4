// A 3D LUT of any size from 2 to 256 points per axis, as read from a .cube
// file or made from the engine's 17^3 codes, and its interpolation; the 1D
// tables of .cube files, and the chain a .cube file describes (video-range
// input, 1D shaper, 3D table, video-range output).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "cube/lut_table.h"

namespace lumivex::tool {

enum class Interpolation { Tetrahedral, Trilinear };

inline constexpr int kMinLutSize = 2;
inline constexpr int kMaxLutSize = 256;

struct Lut3d {
    int size = 0;  // points per axis
    // Input values from domainMin to domainMax map onto the grid; values
    // outside are clamped to it, and so are infinities (NaN is taken as the
    // domain's minimum).
    std::array<double, 3> domainMin{0, 0, 0};
    std::array<double, 3> domainMax{1, 1, 1};
    // Output values run from 0 to `scale` (1 for a .cube file, 1023 for the
    // engine's codes).
    double scale = 1.0;
    // size^3 triples, red index fastest, then green, then blue.
    std::vector<std::array<double, 3>> values;

    // The engine's LUT: values are its codes, scale 1023.
    static Lut3d fromCodes(LutView lut);

    size_t index(int r, int g, int b) const {
        return static_cast<size_t>(r) + static_cast<size_t>(size) * (static_cast<size_t>(g) + static_cast<size_t>(size) * static_cast<size_t>(b));
    }

    // The table at the input colour (r, g, b), in output units (0..scale,
    // not clamped). Tetrahedral: the cell holding the colour is split into
    // six tetrahedra along its black-white diagonal and the four corners of
    // the one that holds the colour are weighted. Trilinear: the eight
    // corners of the cell are weighted.
    std::array<double, 3> sample(double r, double g, double b, Interpolation how) const;

    // Where an input value of one channel falls on the grid: the lower index
    // 0..size-2 and the fraction 0..1 towards the next.
    struct GridPosition {
        int index;
        double fraction;
    };
    GridPosition position(double value, int channel) const;
    // The table at a colour given by its three grid positions; sample() is
    // sampleAt() of the three positions.
    std::array<double, 3> sampleAt(GridPosition r, GridPosition g, GridPosition b, Interpolation how) const;

    // The table sampled at `points` per axis over the same domain.
    Lut3d resampled(int points, Interpolation how) const;
};

inline constexpr int kMaxLut1dSize = 65536;

// A 1D table: `size` entries per channel, applied to each channel alone by
// linear interpolation between the two entries around the value.
struct Lut1d {
    int size = 0;
    // Input values from domainMin to domainMax map onto the entries; values
    // outside are clamped to them.
    std::array<double, 3> domainMin{0, 0, 0};
    std::array<double, 3> domainMax{1, 1, 1};
    std::vector<std::array<double, 3>> values;  // output values, not clamped

    double sample(double value, int channel) const;
};

// Video ("legal") range at `bits` bits as values 0..1: black 16 x 2^(bits-8)
// and white 235 x 2^(bits-8), over 2^bits - 1 (64 and 940 of 1023 at 10 bits,
// 16 and 235 of 255 at 8).
struct VideoLevels {
    double black;
    double white;
};
VideoLevels videoLevels(int bits);

// What a .cube file does to a colour: with inVideoRange the input is taken
// as video range and stretched to full range; then the 1D table (a shaper,
// or the whole LUT of a 1D file), then the 3D table; with outVideoRange the
// result is squeezed back into video range. Nothing is clamped on the way:
// the tables' entries are used as they are and each table clamps only its
// input to its domain.
struct CubeTransform {
    std::optional<Lut1d> shaper;
    std::optional<Lut3d> cube;  // output scale 1
    bool inVideoRange = false;
    bool outVideoRange = false;

    // The value one channel takes into the 3D table (or out of the chain
    // when there is none), from an input of `inBits` bits.
    double beforeCube(double value, int channel, int inBits) const;
    // The colour through the whole chain, output video range (if any) at
    // `outBits` bits; not clamped.
    std::array<double, 3> apply(double r, double g, double b, Interpolation how, int inBits, int outBits) const;
};

// Applies a LUT to rows of pictures: `width` pixels of interleaved R, G, B
// samples from 0 to inMax in, 16-bit samples out (round(v x 65535 / scale),
// v clamped to 0..scale: only the result is clamped).
class LutApplier {
public:
    LutApplier(const Lut3d& lut, Interpolation how) : cube_(&lut), how_(how) {}
    // The whole chain of a .cube file (output scale 1).
    LutApplier(const CubeTransform& chain, Interpolation how);
    void applyRow(const uint16_t* in, uint32_t inMax, uint16_t* out, uint32_t width) const;

private:
    static constexpr uint32_t kFewInputValues = 256;  // inMax below this: grid positions by table
    const Lut3d* cube_ = nullptr;
    const CubeTransform* chain_ = nullptr;  // null: cube_ alone
    Interpolation how_;
};

// A 16-bit sample from a value of 0..scale (clamped; NaN gives 0).
uint16_t sixteenBitSample(double value, double scale);

}  // namespace lumivex::tool
