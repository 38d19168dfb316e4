#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "lumivex_gpu.h"

extern "C" void lumivexPackLutFromC(const LutEntry* lut, uint32_t* texels);

namespace {

// The codes at the ends of the 10-bit range, next to them, and in the middle.
constexpr std::array<uint32_t, 5> kCodes{0, 1, 512, 1022, 1023};

// A LUT whose entry i holds, in every channel position, a code of kCodes
// chosen by the entry and the channel, so each code meets every other code
// in the other two channels somewhere in the table.
std::vector<LutEntry> codesInEveryPosition() {
    std::vector<LutEntry> lut(LUMIVEX_LUT_ENTRIES);
    for (size_t i = 0; i < lut.size(); ++i)
        lut[i] = {kCodes[i % 5], kCodes[(i / 5) % 5], kCodes[(i / 25) % 5]};
    return lut;
}

// The texel as the GL_UNSIGNED_INT_2_10_10_10_REV / A2B10G10R10 layout
// defines it: red in the low bits, alpha in the top two.
uint32_t texelByLayout(uint32_t r, uint32_t g, uint32_t b) { return r | g << 10 | b << 20 | 3u << 30; }

TEST(GpuPacking, EveryCodeInEveryChannelRoundTrips) {
    const std::vector<LutEntry> lut = codesInEveryPosition();
    std::vector<uint32_t> texels(LUMIVEX_GPU_TEXELS);
    lumivexPackLut(lut.data(), texels.data());
    for (size_t i = 0; i < lut.size(); ++i) {
        const LutEntry back = lumivexUnpackTexel(texels[i]);
        ASSERT_EQ(back.r, lut[i].r) << "entry " << i;
        ASSERT_EQ(back.g, lut[i].g) << "entry " << i;
        ASSERT_EQ(back.b, lut[i].b) << "entry " << i;
    }
}

struct TexelCase {
    uint32_t r, g, b;
};

class GpuTexelBits : public testing::TestWithParam<TexelCase> {};

TEST_P(GpuTexelBits, ChannelsSitWhereTheFormatExpectsThem) {
    const TexelCase c = GetParam();
    EXPECT_EQ(lumivexPackTexel(LutEntry{c.r, c.g, c.b}), texelByLayout(c.r, c.g, c.b));
}

INSTANTIATE_TEST_SUITE_P(Codes, GpuTexelBits,
                         testing::Values(TexelCase{0, 0, 0}, TexelCase{1023, 0, 0}, TexelCase{0, 1023, 0},
                                         TexelCase{0, 0, 1023}, TexelCase{1, 512, 1022}, TexelCase{1022, 1, 512},
                                         TexelCase{512, 1022, 1}, TexelCase{1023, 1023, 1023}));

TEST(GpuPacking, CAndCppPackAlike) {
    const std::vector<LutEntry> lut = codesInEveryPosition();
    std::vector<uint32_t> fromCpp(LUMIVEX_GPU_TEXELS), fromC(LUMIVEX_GPU_TEXELS);
    lumivexPackLut(lut.data(), fromCpp.data());
    lumivexPackLutFromC(lut.data(), fromC.data());
    EXPECT_EQ(fromC, fromCpp);
    for (size_t i = 0; i < lut.size(); ++i)
        ASSERT_EQ(fromCpp[i], texelByLayout(lut[i].r, lut[i].g, lut[i].b)) << "entry " << i;
}

}  // namespace
