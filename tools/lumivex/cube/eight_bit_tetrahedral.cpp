/*
 * Interpolates 8-bit colours through the LUT in whole numbers, one row at a time. The constructor
 * packs every table entry in two layouts, and a row only reads them. applyRow goes through the
 * list of forms to one of the member functions, which finds each pixel's cell, sorts its three
 * fractions and sums four weighted corners. Nothing here tests usable_ before a row, so the caller
 * has to ask usable() first.
 */
#include "cube/eight_bit_tetrahedral.h"

#include <algorithm>
#include <utility>

#include "platform/kernel_level.h"

namespace lumivex::tool {
namespace {

constexpr KernelForm<EightBitRowFn> kEightBitRowForms[] = {
    {"plain", KernelLevel::kPlain,
     [](const EightBitLutApplier& applier, const uint16_t* in, uint16_t* out, uint32_t width) {
         applier.applyRowPlain(in, out, width);
     }},
#if defined(__x86_64__)
    {"avx2", KernelLevel::kAvx2Fma,
     [](const EightBitLutApplier& applier, const uint16_t* in, uint16_t* out, uint32_t width) {
         applier.applyRowAvx2(in, out, width);
     }},
#endif
};

}  // namespace

std::span<const KernelForm<EightBitRowFn>> eightBitRowForms() { return kEightBitRowForms; }

EightBitLutApplier::EightBitLutApplier(LutView lut) {
    for (size_t i = 0; i < kEntries; ++i) {
        const LutEntry& e = lut[i];
        if (e.r > 1023 || e.g > 1023 || e.b > 1023) usable_ = false;
        wide_[i] = uint64_t{e.r} | uint64_t{e.g} << 21 | uint64_t{e.b} << 42;
        // The masks keep a code above 1023 out of its neighbours' bits; such a table is already
        // marked unusable.
        packed_[i] = (e.r & 1023) | (e.g & 1023) << 10 | (e.b & 1023) << 20;
    }
}

void EightBitLutApplier::applyRow(const uint16_t* in, uint16_t* out, uint32_t width) const {
    static EightBitRowFn* const chosen = bestFormUpTo(eightBitRowForms(), processorKernelLevel()).run;
    chosen(*this, in, out, width);
}

void EightBitLutApplier::applyRowPlain(const uint16_t* in, uint16_t* out, uint32_t width) const {
    // Per code: the cell's offset in the table along the channel's axis
    // (upper bits) and the fraction f of 0..255 (lower 8 bits).
    static const auto cells = [] {
        std::array<std::array<uint32_t, 256>, 3> t{};
        constexpr uint32_t strides[3] = {1, kGrid, kGrid * kGrid};
        for (uint32_t v = 0; v < 256; ++v) {
            // The cap keeps the far corner inside the table: v = 255 gives 16, held to cell 15
            // with f = 4080 - 3825 = 255. For v = 100 the cell is 6 and f = 1600 - 1530 = 70.
            const uint32_t i = std::min<uint32_t>(16 * v / 255, kGrid - 2);
            for (int k = 0; k < 3; ++k) t[static_cast<size_t>(k)][v] = i * strides[k] << 8 | (16 * v - 255 * i);
        }
        return t;
    }();
    constexpr uint32_t kStrides[3] = {1, kGrid, kGrid * kGrid};
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t r = cells[0][std::min<uint32_t>(in[3 * x], 255)];
        const uint32_t g = cells[1][std::min<uint32_t>(in[3 * x + 1], 255)];
        const uint32_t b = cells[2][std::min<uint32_t>(in[3 * x + 2], 255)];
        const uint32_t base = (r >> 8) + (g >> 8) + (b >> 8);
        // The fractions in falling order, each with its axis's stride: the
        // tetrahedron runs from the cell's black corner one step along the
        // largest, then along the second, to the white corner.
        uint32_t f1 = r & 255, f2 = g & 255, f3 = b & 255;
        uint32_t s1 = kStrides[0], s2 = kStrides[1], s3 = kStrides[2];
        // Three compare-and-swaps sort the fractions, and each stride must move with its own.
        if (f2 > f1) std::swap(f1, f2), std::swap(s1, s2);
        if (f3 > f2) std::swap(f2, f3), std::swap(s2, s3);
        if (f2 > f1) std::swap(f1, f2), std::swap(s1, s2);
        // The unsigned differences rely on that order, or they would wrap. Fractions 70, 200, 10
        // for R, G, B give weights 55, 130, 60, 10 at base, base + 17, base + 18 and base + 307.
        const uint64_t n = (255 - f1) * wide_[base] + (f1 - f2) * wide_[base + s1] +
                           (f2 - f3) * wide_[base + s1 + s2] + f3 * wide_[base + kStrides[0] + kStrides[1] + kStrides[2]];
        constexpr uint64_t kField = (uint64_t{1} << 21) - 1;
        out[3 * x] = sampleOf(static_cast<uint32_t>(n & kField));
        out[3 * x + 1] = sampleOf(static_cast<uint32_t>(n >> 21 & kField));
        // Blue is the top field, so it needs no mask.
        out[3 * x + 2] = sampleOf(static_cast<uint32_t>(n >> 42));
    }
}

}  // namespace lumivex::tool
