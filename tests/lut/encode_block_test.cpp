#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "lut/encode_block.h"
#include "lut/encode_table.h"
#include "support/kernel_forms.h"

namespace lumivex {
namespace {

std::unique_ptr<EncodeTable> builtTable() {
    auto table = std::make_unique<EncodeTable>();
    EXPECT_TRUE(buildEncodeTable(*table));
    return table;
}

// Patterns of every kind side by side, so that each lane of a vector meets
// both sides of every code threshold, the codes below the first bucket, the
// bucket of 1.0 and what lies past it (+inf, NaNs), and the sign bit.
std::vector<float> mixedValues(const EncodeTable& t) {
    std::vector<uint32_t> bits;
    for (uint32_t c = 1; c <= 1023; ++c) {
        for (uint32_t d : {0u, 1u, 2u}) {
            bits.push_back(t.threshold[c] - d);
            bits.push_back(t.threshold[c] + d);
        }
        bits.push_back(t.threshold[c] | 0x80000000u);
    }
    const uint32_t firstPattern = t.firstBucket << t.bucketShift;
    for (uint32_t b : {0u, 1u, firstPattern - 1, firstPattern, firstPattern + 1, 0x3F7FFFFFu, 0x3F800000u, 0x3F800001u,
                       0x40000000u, 0x7F7FFFFFu, 0x7F800000u, 0x7F800001u, 0x7FC00000u, 0x7FFFFFFFu, 0x80000000u,
                       0xBF800000u, 0xFF800000u, 0xFFC00000u, 0xFFFFFFFFu}) {
        bits.push_back(b);
    }
    uint32_t seed = 33;
    for (int k = 0; k < 4000; ++k) {
        seed = seed * 1664525u + 1013904223u;
        bits.push_back(k % 2 == 0 ? seed : 0x38000000u + seed % 0x07800000u);  // anything, or in 2^-15..1
    }
    std::vector<float> v;
    for (uint32_t b : bits) v.push_back(std::bit_cast<float>(b));
    return v;
}

// Each form against the plain encode, at every start offset of a vector and
// with every tail; nothing past n is written.
void expectEveryFormEqualsThePlainEncode(const EncodeTable& table) {
    const std::vector<float> in = mixedValues(table);
    test::forEachFormThatRuns(encodeBlockForms(), [&](const KernelForm<EncodeBlockFn>& f) {
        for (int start = 0; start < 4; ++start) {
            const int n = static_cast<int>(in.size()) - start - start % 4;
            std::vector<uint32_t> out(n + 1, 7777u);
            f.run(table, in.data() + start, out.data(), n);
            for (int k = 0; k < n; ++k) {
                ASSERT_EQ(out[k], encodeLinearPlain(in[start + k]))
                    << f.name << ": pattern 0x" << std::hex << std::bit_cast<uint32_t>(in[start + k]);
            }
            ASSERT_EQ(out[n], 7777u) << f.name;
        }
    });
}

TEST(EncodeBlock, EveryFormEqualsThePlainEncodeLaneByLane) {
    const auto table = builtTable();
    expectEveryFormEqualsThePlainEncode(*table);
}

// A table that claims buckets of up to three steps: the vector forms must
// take their searching steps, and still give the plain codes.
TEST(EncodeBlock, EveryFormEqualsThePlainEncodeWhereABucketMayTakeMoreSteps) {
    const auto table = builtTable();
    table->maxBucketSteps = 3;
    expectEveryFormEqualsThePlainEncode(*table);
}

// The steps a bucket's patterns may take above its code, counted from the
// plain encode at the bucket's first and last pattern.
TEST(EncodeBlock, MaxBucketStepsIsTheLargestRiseOfTheCodeInsideOneBucket) {
    const auto table = builtTable();
    uint32_t most = 0;
    for (uint32_t k = 0; k + 1 < table->bucketCount; ++k) {
        const uint32_t start = (table->firstBucket + k) << table->bucketShift;
        const uint32_t last = start + (uint32_t{1} << table->bucketShift) - 1;
        const uint32_t rise = encodeLinearPlain(std::bit_cast<float>(last)) - encodeLinearPlain(std::bit_cast<float>(start));
        if (rise > most) most = rise;
    }
    EXPECT_EQ(table->maxBucketSteps, most);
    // Just above 0.5 a code spans 2^24 / (1023 x 1.055 / 2.4 x 0.5^(1/2.4 - 1))
    // ~ 24,900 patterns, its narrowest: fewer than a bucket of 2^15 holds, so
    // some bucket holds two thresholds, and more than half of it, so none three.
    EXPECT_EQ(table->bucketShift, 15u);
    EXPECT_EQ(table->maxBucketSteps, 2u);
}

}  // namespace
}  // namespace lumivex
