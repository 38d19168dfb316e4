#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "lut/srgb_decode.h"
#include "lut/srgb_decode_block.h"
#include "support/decode_near_halfway.h"
#include "support/kernel_forms.h"

namespace lumivex {
namespace {

// The first few floats from `from` up that the table form leaves to the
// platform's pow (a rounding boundary of single precision is near).
std::vector<float> fallbackValues(const DecodeTables& tables, float from, int count) {
    std::vector<float> found;
    for (uint32_t bits = std::bit_cast<uint32_t>(from); static_cast<int>(found.size()) < count; ++bits) {
        float out;
        if (!srgbToLinearIfCertain(tables, std::bit_cast<float>(bits), out)) found.push_back(std::bit_cast<float>(bits));
    }
    return found;
}

float nextUp(float v) { return std::nextafter(v, std::numeric_limits<float>::infinity()); }
float nextDown(float v) { return std::nextafter(v, -std::numeric_limits<float>::infinity()); }

// Values of every kind side by side, so that each lane of a vector meets the
// linear branch and its edge, the table, rounding-boundary fallbacks, the
// range beyond the table (u = 2^40 at x of about 1.16e12) and NaNs of
// either sign.
std::vector<float> mixedValues(const DecodeTables& tables) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denorm = std::numeric_limits<float>::denorm_min();
    // The largest float whose u = fma(x, 1/1.055, 0.055/1.055) stays below 2^40.
    float lastInTable = 1.0e12f;
    while (std::fma(static_cast<double>(nextUp(lastInTable)), 0.9478672985781991, 0.05213270142180095) < 0x1p40) {
        lastInTable = nextUp(lastInTable);
    }
    std::vector<float> v = {0.0f, -0.0f, 0.04045f, nextDown(0.04045f), nextUp(0.04045f), 0.5f, 1.0f,
                            nextDown(1.0f), nextUp(1.0f), 2.5f, -1.0f, inf, -inf, nan, -nan, lastInTable,
                            nextUp(lastInTable), 3.0e38f, std::numeric_limits<float>::max(), denorm, -denorm,
                            std::numeric_limits<float>::min(), 0.0625f, 0.9375f};
    for (float from : {0.05f, 0.5f, 3.0f}) {
        for (float f : fallbackValues(tables, from, 3)) v.push_back(f);
    }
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
    const std::vector<float> in = mixedValues(tables);
    test::forEachFormThatRuns(decodeBlockForms(), [&](const KernelForm<DecodeBlockFn>& f) {
        // Every start offset of an eight-lane vector, with lengths that leave
        // every tail from 0 to 7 values; nothing past n is written.
        for (int start = 0; start < 8; ++start) {
            const int n = static_cast<int>(in.size()) - start - (start * 3) % 8;
            std::vector<float> out(n + 1, -7.0f);
            f.run(tables, in.data() + start, out.data(), n);
            for (int k = 0; k < n; ++k) {
                ASSERT_EQ(std::bit_cast<uint32_t>(out[k]), std::bit_cast<uint32_t>(srgbToLinear(in[start + k])))
                    << f.name << ": value " << in[start + k] << " at " << start + k;
            }
            ASSERT_EQ(out[n], -7.0f) << f.name;
        }
    });
}

TEST(SrgbDecodeBlock, TheEdgeCasesAreThere) {
    // The table of values holds what it says: fallbacks, values beyond the
    // table, the linear branch and NaN, so the test above meets them all.
    DecodeTables tables;
    buildDecodeTables(tables);
    int fallbacks = 0, beyond = 0, linear = 0, nans = 0;
    for (float v : mixedValues(tables)) {
        float out;
        const bool trusted = srgbToLinearIfCertain(tables, v, out);
        if (std::isnan(v)) {
            ++nans;
        } else if (!(v > 0.04045f)) {
            ++linear;
            EXPECT_TRUE(trusted) << v;
        } else if (std::fma(static_cast<double>(v), 0.9478672985781991, 0.05213270142180095) >= 0x1p40) {
            ++beyond;
            EXPECT_FALSE(trusted) << v;
        } else if (!trusted) {
            ++fallbacks;
        }
    }
    EXPECT_GE(fallbacks, 9);
    EXPECT_GE(beyond, 3);
    EXPECT_GE(linear, 8);
    EXPECT_GE(nans, 2);
}

// The inputs whose table double lies on the wrong side of a halfway point,
// in every lane: each form's guard must send them to the platform's pow.
// The runs are whole vectors (a multiple of eight values), so no value takes
// a form's scalar tail.
TEST(SrgbDecodeBlock, NearHalfwayInputsGiveThePlainDecodeInEveryLane) {
    DecodeTables tables;
    buildDecodeTables(tables);
    const std::vector<float> near = test::nearHalfwayInputs();
    test::forEachFormThatRuns(decodeBlockForms(), [&](const KernelForm<DecodeBlockFn>& f) {
        int wrong = 0;
        uint32_t firstWrong = 0;
        for (int lane = 0; lane < 8; ++lane) {
            std::vector<float> in(lane, 0.5f);
            in.insert(in.end(), near.begin(), near.end());
            in.resize((in.size() + 7) / 8 * 8, 0.5f);
            std::vector<float> out(in.size(), -7.0f);
            f.run(tables, in.data(), out.data(), static_cast<int>(in.size()));
            for (size_t k = 0; k < in.size(); ++k) {
                if (std::bit_cast<uint32_t>(out[k]) == std::bit_cast<uint32_t>(srgbToLinear(in[k]))) continue;
                if (wrong++ == 0) firstWrong = std::bit_cast<uint32_t>(in[k]);
            }
        }
        EXPECT_EQ(wrong, 0) << f.name << ": first at 0x" << std::hex << firstWrong;
    });
}

}  // namespace
}  // namespace lumivex
