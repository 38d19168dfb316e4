// The render pictures the explore server keeps for the page.
#include <gtest/gtest.h>

#include "serve/picture_shelf.h"

namespace lumivex::tool::test {
namespace {

TEST(PictureShelf, DropsTheOldestBeyondTheCountOrTheBytesButKeepsTheNewest) {
    PictureShelf shelf(3, 10);
    const uint64_t a = shelf.put("aaaa"), b = shelf.put("bbbb"), c = shelf.put("cc");
    EXPECT_NE(a, b);
    ASSERT_NE(shelf.get(a), nullptr);  // 10 bytes in 3 pictures: all kept
    EXPECT_EQ(*shelf.get(a), "aaaa");
    const uint64_t d = shelf.put("d");  // 11 bytes, 4 pictures: a goes
    EXPECT_EQ(shelf.get(a), nullptr);
    EXPECT_EQ(*shelf.get(b), "bbbb");
    EXPECT_EQ(*shelf.get(c), "cc");
    EXPECT_EQ(*shelf.get(d), "d");
    const uint64_t big = shelf.put(std::string(20, 'x'));  // larger than the whole shelf
    EXPECT_EQ(shelf.get(b), nullptr);
    EXPECT_EQ(shelf.get(c), nullptr);
    EXPECT_EQ(shelf.get(d), nullptr);
    ASSERT_NE(shelf.get(big), nullptr);
    EXPECT_EQ(shelf.get(big)->size(), 20u);
    EXPECT_EQ(shelf.get(big + 1), nullptr);
}

}  // namespace
}  // namespace lumivex::tool::test
