// The Ultra HDR container's bytes: the ISO 21496-1 payloads and the MPF
// index written out by hand, and the markers put into two JPEG files.
#include <gtest/gtest.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <regex>

#include "media/jpeg_encoding.h"
#include "media/ultra_hdr_jpeg.h"
#include "support/tool_error.h"
#include "testing/ultra_hdr_decoding.h"

namespace lumivex::tool {
namespace {

std::string bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out += static_cast<char>(v);
    return out;
}

GainMapParameters oneChannel() {
    GainMapParameters p;
    p.channels = 1;
    p.minLog2 = {-0.5, -0.5, -0.5};
    p.maxLog2 = {2, 2, 2};
    p.capacityMax = 1;
    return p;
}

// Big-endian: versions 0 and 0, the flags, then fractions over 2^20
// (0x00100000): -0.5 is 0xFFF80000, 2 is 0x00200000, 1/64 is 0x00004000.
TEST(UltraHdrJpeg, TheIsoMetadataIsTheParametersAsFractions) {
    const std::string head = bytes({0, 0, 0, 0});
    const std::string over = bytes({0x00, 0x10, 0x00, 0x00});
    const std::string zero = bytes({0, 0, 0, 0}) + over, one = over + over;
    const std::string channel = bytes({0xFF, 0xF8, 0x00, 0x00}) + over + bytes({0x00, 0x20, 0x00, 0x00}) + over + one +
                                bytes({0x00, 0x00, 0x40, 0x00}) + over + bytes({0x00, 0x00, 0x40, 0x00}) + over;
    EXPECT_EQ(isoGainMapVersion(), head);
    EXPECT_EQ(isoGainMapMetadata(oneChannel()), head + bytes({0x40}) + zero + one + channel);
    GainMapParameters three = oneChannel();
    three.channels = 3;
    three.minLog2[2] = 0;
    const std::string blue = bytes({0, 0, 0, 0}) + over + channel.substr(8);
    EXPECT_EQ(isoGainMapMetadata(three), head + bytes({0xC0}) + zero + one + channel + channel + blue);
}

// "MM", 42, the IFD at 8 with three entries (version "0100", two images, the
// entries at 50), no next IFD, then two entries of 16 bytes.
TEST(UltraHdrJpeg, TheMpfIndexListsThePrimaryAndTheGainMap) {
    const std::string expected =
        bytes({'M', 'M', 0, 42, 0, 0, 0, 8, 0, 3}) +
        bytes({0xB0, 0x00, 0, 7, 0, 0, 0, 4, '0', '1', '0', '0'}) +
        bytes({0xB0, 0x01, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2}) +
        bytes({0xB0, 0x02, 0, 7, 0, 0, 0, 32, 0, 0, 0, 50}) + bytes({0, 0, 0, 0}) +
        bytes({0x00, 0x03, 0x00, 0x00, 0, 0, 0x01, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0}) +      // 300 bytes at 0
        bytes({0x00, 0x00, 0x00, 0x00, 0, 0, 0x00, 0xC8, 0, 0, 0x01, 0x04, 0, 0, 0, 0});  // 200 bytes at 260
    EXPECT_EQ(mpfIndex(300, 200, 260), expected);
}

// The file is the primary with its markers and then the gain map with its
// own; the primary's scan is untouched, and the MPF index and the XMP's
// Item:Length delimit the two images.
TEST(UltraHdrJpeg, TheMarkersGoAfterJfifAndTheIndexFindsTheGainMap) {
    Image picture = Image::blank(16, 8, 255), map = Image::blank(8, 4, 255);
    for (size_t k = 0; k < picture.samples.size(); ++k) picture.samples[k] = static_cast<uint16_t>(k * 7 % 256);
    JpegSettings grey;
    grey.grey = true;
    const std::string primary = encodeJpeg(picture, JpegSettings{}), gainMap = encodeJpeg(map, grey);
    GainMapParameters p = oneChannel();
    const std::string file = ultraHdrJpeg(primary, gainMap, p);

    const test::UltraHdrFile read = test::readUltraHdr(file);
    EXPECT_EQ(read.primaryJpeg.size() + read.gainMapJpeg.size(), file.size());
    EXPECT_EQ(file.substr(0, read.primaryJpeg.size()), read.primaryJpeg);
    EXPECT_EQ(read.base.samples, decodeJpeg(primary, "primary").samples);
    EXPECT_EQ(read.map.width, 8u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(read.primaryXmp, m, std::regex("Item:Semantic=\"GainMap\"[^>]*Item:Length=\"([0-9]+)\"")));
    EXPECT_EQ(std::stoul(m[1]), read.gainMapJpeg.size());
    EXPECT_NE(read.primaryXmp.find("hdrgm:Version=\"1.0\""), std::string::npos);
    EXPECT_EQ(read.parameters.minLog2[0], -0.5);
    EXPECT_EQ(read.parameters.maxLog2[0], 2);
    EXPECT_EQ(read.parameters.capacityMax, 1);
    EXPECT_EQ(read.parameters.offsetSdr[0], 1.0 / 64);

    // SOI and JFIF first, then XMP, ISO 21496-1 and MPF, then the rest as
    // libjpeg wrote it.
    const std::vector<test::JpegSegment> ours = test::jpegSegments(read.primaryJpeg), theirs = test::jpegSegments(primary);
    ASSERT_EQ(ours.size(), theirs.size() + 3);
    EXPECT_EQ(ours[0].marker, 0xE0);
    EXPECT_EQ(ours[1].marker, 0xE1);
    EXPECT_EQ(ours[2].payload, std::string("urn:iso:std:iso:ts:21496:-1\0", 28) + isoGainMapVersion());
    EXPECT_EQ(ours[3].payload.substr(0, 4), std::string("MPF\0", 4));
    EXPECT_EQ(read.primaryJpeg.substr(read.primaryJpeg.size() - (primary.size() - 20)), primary.substr(20));
    const std::vector<test::JpegSegment> mapSegments = test::jpegSegments(read.gainMapJpeg);
    ASSERT_GE(mapSegments.size(), 3u);
    EXPECT_EQ(mapSegments[2].payload, std::string("urn:iso:std:iso:ts:21496:-1\0", 28) + isoGainMapMetadata(p));
}

// A progressive JPEG with a restart marker after every MCU row, as libjpeg
// writes it: markers between its scans, FF 00 and FF Dn inside them.
std::string progressiveJpeg(const Image& picture) {
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = picture.width;
    encoder.image_height = picture.height;
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 90, TRUE);
    jpeg_simple_progression(&encoder);
    encoder.restart_in_rows = 1;
    jpeg_start_compress(&encoder, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(picture.width) * 3);
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (size_t k = 0; k < row.size(); ++k) row[k] = static_cast<JSAMPLE>(picture.samples[y * row.size() + k]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&encoder, rows, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// The primary made of an input JPEG keeps every byte but an old container's
// markers and what follows EOI; a grey, truncated or foreign file is none.
TEST(UltraHdrJpeg, AnInputJpegKeepsItsScansAndLosesAnOldContainer) {
    Image picture = Image::blank(40, 40, 255);
    for (size_t k = 0; k < picture.samples.size(); ++k) picture.samples[k] = static_cast<uint16_t>((k * 37) % 256);
    JpegSettings grey;
    grey.grey = true;
    const std::string progressive = progressiveJpeg(picture);
    ASSERT_NE(progressive.find("\xFF\xD0"), std::string::npos);  // a restart marker
    for (const std::string& jpeg : {progressive, encodeJpeg(picture, JpegSettings{})}) {
        EXPECT_EQ(primaryFromJpeg(jpeg), jpeg);
        EXPECT_EQ(primaryFromJpeg(jpeg + "after the end"), jpeg);
        const auto segment = [](unsigned marker, const std::string& payload) {
            return bytes({0xFF, marker, 0, static_cast<unsigned>(payload.size() + 2)}) + payload;
        };
        const std::string xmp = segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<old/>");
        const std::string iso = segment(0xE2, std::string("urn:iso:std:iso:ts:21496:-1\0", 28) + std::string(4, '\0'));
        EXPECT_EQ(primaryFromJpeg(jpeg.substr(0, 2) + xmp + iso + jpeg.substr(2)), jpeg);
        EXPECT_EQ(primaryFromJpeg(jpeg.substr(0, jpeg.size() - 2)), "");
    }
    EXPECT_EQ(primaryFromJpeg(encodeJpeg(picture, grey)), "");
    EXPECT_EQ(primaryFromJpeg("not a jpeg"), "");
}

TEST(UltraHdrJpeg, APrimaryOrMapThatIsNoJpegIsRefused) {
    const std::string jpeg = encodeJpeg(Image::blank(8, 8, 255), JpegSettings{});
    EXPECT_THROW(ultraHdrJpeg("not a jpeg", jpeg, oneChannel()), ToolError);
    EXPECT_THROW(ultraHdrJpeg(jpeg, "", oneChannel()), ToolError);
}

}  // namespace
}  // namespace lumivex::tool
