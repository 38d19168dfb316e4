/*
 * Checks that the public records have one byte layout whether a C or a C++ compiler builds them.
 * Helpers compiled as C fill a record or report a size and an offset, and the C++ side compares
 * the results with its own view. Byte offsets are written as literals, so a moved or resized field
 * fails here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "lumivex.h"

extern "C" {
void lumivexFillMetadataFromC(FrameMetadata* meta);
size_t lumivexContextSizeFromC(void);
size_t lumivexOutputLutOffsetFromC(void);
}

namespace {

const unsigned char* bytesOf(const FrameMetadata& m) { return reinterpret_cast<const unsigned char*>(&m); }

TEST(RecordLayout, CAndCppAgreeOnTheContext) {
    EXPECT_EQ(lumivexContextSizeFromC(), sizeof(ItmContext));
    EXPECT_EQ(lumivexOutputLutOffsetFromC(), 19948u);
}

TEST(RecordLayout, NarrowFieldsLandOnTheTopByteOfTheirWords) {
    FrameMetadata m;
    lumivexFillMetadataFromC(&m);
    const unsigned char* b = bytesOf(m);
    EXPECT_EQ(std::memcmp(b + 2048, "EHDR", 4), 0);
    EXPECT_EQ(b[2059], 0xFF);
    // Only the top byte of the status word is written: -1 must not sign-extend into the lower
    // three.
    EXPECT_EQ(b[2056] | b[2057] | b[2058], 0);
    EXPECT_EQ(b[2063], 30);
    EXPECT_EQ(b[2079], 20);
    // capLevel is -2, which is 0xFFFE in 16 bits, so the low byte 0xFE comes first.
    EXPECT_EQ(b[2074], 0xFE);
    EXPECT_EQ(b[2075], 0xFF);
    EXPECT_EQ(b[2080], 0x0C);
    EXPECT_EQ(b[2081], 0x05);
    EXPECT_EQ(b[255 * 4], 77);
}

TEST(RecordLayout, WideWordsAreLittleEndian) {
    FrameMetadata m;
    std::memset(&m, 0, sizeof m);
    m.statusWord = 0x00000104;
    m.zoomWord = 65536000u;  // zoom ratio 1000 in the upper half
    m.sceneWord = static_cast<int32_t>(0xFF000100u);
    const unsigned char* b = bytesOf(m);
    EXPECT_EQ(b[2056], 0x04);
    EXPECT_EQ(b[2057], 0x01);
    EXPECT_EQ(b[2062] | (b[2063] << 8), 1000);
    EXPECT_EQ(b[2077], 0x01);
    EXPECT_EQ(b[2079], 0xFF);
    uint32_t tag;
    const char text[4] = {'K', 'A', 'P', 'R'};
    std::memcpy(&tag, text, 4);
    EXPECT_EQ(tag, LUMIVEX_MODE_CAMERA_PREVIEW);
}

}  // namespace
