// JPEG pictures made in memory: what they hold, read back through libjpeg
// itself.
#include <gtest/gtest.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "media/jpeg_encoding.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

struct Header {
    int components = 0;
    int hSampling = 0, vSampling = 0;  // of the first chroma component
    std::vector<unsigned char> icc;
};

Header headerOf(const std::string& bytes) {
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&decoder, TRUE);
    Header h;
    h.components = decoder.num_components;
    if (h.components == 3) {
        h.hSampling = decoder.comp_info[0].h_samp_factor;
        h.vSampling = decoder.comp_info[0].v_samp_factor;
    }
    JOCTET* icc = nullptr;
    unsigned int size = 0;
    if (jpeg_read_icc_profile(&decoder, &icc, &size)) {
        h.icc.assign(icc, icc + size);
        std::free(icc);
    }
    jpeg_destroy_decompress(&decoder);
    return h;
}

TEST(JpegEncoding, ColourIsFullResolutionGreyOneComponentAndTheProfileGoesIn) {
    Image picture = Image::blank(16, 16, 255);
    for (size_t k = 0; k < picture.samples.size(); ++k) picture.samples[k] = static_cast<uint16_t>(k % 3 == 0 ? 200 : 40);
    JpegSettings colour;
    colour.icc = {1, 2, 3, 4, 5};
    const Header c = headerOf(encodeJpeg(picture, colour));
    EXPECT_EQ(c.components, 3);
    EXPECT_EQ(c.hSampling, 1);  // 4:4:4
    EXPECT_EQ(c.vSampling, 1);
    EXPECT_EQ(c.icc, colour.icc);
    JpegSettings grey;
    grey.grey = true;
    const std::string greyBytes = encodeJpeg(picture, grey);
    EXPECT_EQ(headerOf(greyBytes).components, 1);
    EXPECT_TRUE(headerOf(greyBytes).icc.empty());
    // Grey decodes to its value in all three channels: the R samples, 200.
    const Image back = decodeJpeg(greyBytes, "grey");
    for (size_t k = 0; k < back.samples.size(); k += 3) {
        EXPECT_NEAR(back.samples[k], 200, 2);
        EXPECT_EQ(back.samples[k], back.samples[k + 1]);
        EXPECT_EQ(back.samples[k], back.samples[k + 2]);
    }
}

// At quality 100 a flat colour comes back within a code of each sample.
TEST(JpegEncoding, AFlatPictureComesBackAsItWas) {
    Image picture = Image::blank(24, 8, 255);
    for (size_t k = 0; k < picture.samples.size(); ++k)
        picture.samples[k] = static_cast<uint16_t>(k % 3 == 0 ? 250 : k % 3 == 1 ? 20 : 128);
    JpegSettings best;
    best.quality = 100;
    const Image back = decodeJpeg(encodeJpeg(picture, best), "flat");
    ASSERT_EQ(back.width, 24u);
    ASSERT_EQ(back.height, 8u);
    for (size_t k = 0; k < back.samples.size(); ++k) EXPECT_NEAR(back.samples[k], picture.samples[k], 1) << k;
}

TEST(JpegEncoding, BytesThatAreNoJpegAreRefusedNamingThem) {
    for (const std::string& bytes : {std::string(), std::string("not a jpeg"), std::string("\xFF\xD8\xFF\xE0", 4)}) {
        try {
            decodeJpeg(bytes, "the thing");
            ADD_FAILURE() << "decoded";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find("the thing: corrupt JPEG picture"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace lumivex::tool
