#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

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

// The text of the public header, whose comments tell the host what the
// engine does not check.
std::string headerText() {
    std::ifstream in(LUMIVEX_PUBLIC_HEADER, std::ios::binary);
    EXPECT_TRUE(in.good()) << LUMIVEX_PUBLIC_HEADER;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The comment just before `declaration`.
std::string commentBefore(const std::string& text, const std::string& declaration) {
    const size_t at = text.find(declaration);
    if (at == std::string::npos) return "";
    const size_t end = text.rfind("*/", at);
    const size_t start = text.rfind("/*", end);
    return end == std::string::npos || start == std::string::npos ? "" : text.substr(start, end - start);
}

// Each record's comment, and that of the call that takes it, states the
// alignment the compiler gives it: a host that places the records at other
// addresses has undefined behaviour, which the engine cannot detect.
TEST(RecordLayout, TheHeaderStatesTheAlignmentOfEachRecord) {
    const std::string text = headerText();
    const struct {
        const char* declaration;
        size_t alignment;
    } cases[] = {
        {"typedef struct ItmContext {", alignof(ItmContext)},
        {"typedef struct FrameMetadata {", alignof(FrameMetadata)},
        {"LUMIVEX_API int32_t inverseToneMapping(", alignof(FrameMetadata)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaration);
        const std::string comment = commentBefore(text, c.declaration);
        ASSERT_FALSE(comment.empty());
        EXPECT_NE(comment.find(std::to_string(c.alignment) + "-byte aligned"), std::string::npos) << comment;
    }
    // And the list of what the engine does not check names both.
    const std::string intro = text.substr(0, text.find("#ifndef LUMIVEX_H"));
    EXPECT_NE(intro.find("a context must be " + std::to_string(alignof(ItmContext)) + "-byte aligned"), std::string::npos);
    const size_t metadata = intro.find("metadata must point at sizeof(FrameMetadata)");
    ASSERT_NE(metadata, std::string::npos);
    EXPECT_NE(intro.find(std::to_string(alignof(FrameMetadata)) + "-byte aligned", metadata), std::string::npos);
}

}  // namespace
