#include "cube/lut_checksum.h"

#include <gtest/gtest.h>

#include <set>

namespace lumivex::tool::test {
namespace {

// Any single code, its channel and its place count.
TEST(LutChecksum, ChangesWithEveryCodeItsChannelAndItsPlace) {
    LutCodes lut{};
    for (size_t i = 0; i < kEntries; ++i) lut[i] = {static_cast<uint32_t>(i % 1024), 7, 9};
    std::set<uint64_t> seen{lutChecksum(lut)};
    LutCodes a = lut;
    a[0].r += 1;
    LutCodes b = lut;
    b[kEntries - 1].b += 1;
    LutCodes c = lut;
    std::swap(c[5].g, c[5].b);
    LutCodes d = lut;
    std::swap(d[3], d[4]);
    LutCodes e = lut;
    e[100].g += 256;  // a change in the second byte only
    for (const LutCodes* x : {&a, &b, &c, &d, &e}) EXPECT_TRUE(seen.insert(lutChecksum(*x)).second);
    EXPECT_EQ(lutChecksum(lut), lutChecksum(LutCodes(lut)));
    EXPECT_EQ(lutChecksumHex(lut).size(), 16u);
}

}  // namespace
}  // namespace lumivex::tool::test
