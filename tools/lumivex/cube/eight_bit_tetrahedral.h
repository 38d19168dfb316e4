// The engine's LUT (17^3 codes 0..1023) over 8-bit colours, tetrahedrally,
// in integers: the fast form of LutApplier(Lut3d::fromCodes(lut),
// Interpolation::Tetrahedral).applyRow(in, 255, out, width), with the same
// results bit for bit.
//
// Why integers give the same results: a code v of 0..255 lies at 16v/255 on
// the grid, so its cell is i = min(16v div 255, 15) and its fraction exactly
// f/255 with f = 16v - 255i. The tetrahedral weights are then n/255 with
// whole n summing to 255, and the interpolated code is N/255 with the whole
// N = sum of n x code, at most 255 x 1023; the 16-bit sample is
// round(N x 65535 / (255 x 1023)) = round(257N / 1023). 257N / 1023 is never
// half-way between two whole numbers (1023 is odd), and lies at least
// 1/2046 from it, far more than the rounding error of the plain form's
// doubles, so the plain form rounds to the same sample. Where two fractions
// are equal, either tetrahedron gives the same N (the corner between them
// has weight 0).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/kernel_form.h"
#include "cube/lut_table.h"

namespace lumivex::tool {

class EightBitLutApplier;

// One form of a row: `width` pixels of interleaved R, G, B codes 0..255
// (larger ones are taken as 255, as the plain form does) to 16-bit samples.
using EightBitRowFn = void(const EightBitLutApplier& applier, const uint16_t* in, uint16_t* out, uint32_t width);

// Every form of this build, plain first; each gives the plain form's samples.
std::span<const KernelForm<EightBitRowFn>> eightBitRowForms();

class EightBitLutApplier {
public:
    // The table's codes must be 0..1023; usable() is false otherwise, and
    // the caller takes the plain form.
    explicit EightBitLutApplier(LutView lut);
    bool usable() const { return usable_; }

    // A row, by the best form of eightBitRowForms this processor runs,
    // chosen at the first row of the process.
    void applyRow(const uint16_t* in, uint16_t* out, uint32_t width) const;

    // The forms: plain integers (one pixel at a time, its three channels in
    // one 64-bit word), and on x86-64 AVX2 (eight pixels at a time, the tail
    // by the plain form), which only a processor that runs it may call.
    void applyRowPlain(const uint16_t* in, uint16_t* out, uint32_t width) const;
#if defined(__x86_64__)
    void applyRowAvx2(const uint16_t* in, uint16_t* out, uint32_t width) const;
#endif

    // The 16-bit sample of the interpolated code N/255 (N up to 255 x 1023).
    static uint16_t sampleOf(uint32_t n) { return static_cast<uint16_t>((257 * n + 511) / 1023); }

private:
    bool usable_ = true;
    // Each entry's codes as r | g << 21 | b << 42: the weighted sum of four
    // entries (weights summing to 255) keeps its three channels apart.
    std::array<uint64_t, kEntries> wide_{};
    // And as r | g << 10 | b << 20, for the vector form.
    std::array<uint32_t, kEntries> packed_{};
};

}  // namespace lumivex::tool
