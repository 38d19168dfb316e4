#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "lut/srgb_decode.h"
#include "lut/srgb_decode_block.h"

namespace lumivex {
namespace {

using BlockDecode = void (*)(const DecodeTables&, const float*, float*, int);

std::vector<BlockDecode> blockForms() {
    std::vector<BlockDecode> forms{srgbToLinearBlock};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) forms.push_back(srgbToLinearBlockAvx2);
#endif
    return forms;
}

// Values of every kind side by side, so that each lane of a vector meets the
// linear branch, the table, a rounding-boundary fallback, the range beyond
// the table and NaN.
std::vector<float> mixedValues() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0.0f, -0.0f, 0.04045f, 0.040450003f, 0.5f, 1.0f, 2.5f, -1.0f, inf, -inf,
                            std::numeric_limits<float>::quiet_NaN(), 1.0e12f, 3.0e38f,
                            std::numeric_limits<float>::denorm_min(), 0.0625f, 0.9375f};
    uint32_t seed = 2024;
    for (int k = 0; k < 4000; ++k) {
        seed = seed * 1664525u + 1013904223u;
        v.push_back(k % 3 == 0 ? std::bit_cast<float>(seed) : static_cast<float>(seed >> 8) / 8388608.0f);
    }
    return v;
}

TEST(SrgbDecodeBlock, EveryFormEqualsThePlainDecodeLaneByLane) {
    DecodeTables tables;
    buildDecodeTables(tables);
    const std::vector<float> in = mixedValues();
    for (BlockDecode form : blockForms()) {
        // Every start offset and a length that is no multiple of four.
        for (int start = 0; start < 4; ++start) {
            const int n = static_cast<int>(in.size()) - start - 1;
            std::vector<float> out(n, -7.0f);
            form(tables, in.data() + start, out.data(), n);
            for (int k = 0; k < n; ++k) {
                ASSERT_EQ(std::bit_cast<uint32_t>(out[k]), std::bit_cast<uint32_t>(srgbToLinear(in[start + k])))
                    << "value " << in[start + k] << " at " << start + k;
            }
        }
    }
}

}  // namespace
}  // namespace lumivex
