// What the upload store takes: a picture that decodes and fits the pixel
// limit. A picture cut inside its image data, or one whose header claims
// more pixels than the limit, is refused with one line and leaves no file.
#include "serve/upload_store.h"

#include <gtest/gtest.h>

#include "media/png_io.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

TEST(UploadStore, RefusesPicturesCutInsideTheirDataOrAboveThePixelLimit) {
    TempDir dir;
    writePngFile(makeTestPicture(64, 64), dir / "good.png");
    writeJpeg(dir / "good.jpg", makeTestPicture(64, 64), 90);
    const std::string png = readText(dir / "good.png"), jpeg = readText(dir / "good.jpg");
    // IDAT marks the PNG's image data and FF DA opens the JPEG's scan. The cuts lie halfway from
    // there to the end, so the headers stay whole and the damage falls inside the data: a scan at
    // 600 in a file of 1000 bytes would be cut at 800.
    const size_t idat = png.find("IDAT"), scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(idat, std::string::npos);
    ASSERT_NE(scan, std::string::npos);
    // The claimed sizes exceed the limit of 268435456 pixels by their product: 20000 x 20000 is
    // 400000000 and 32768 x 32768 is 1073741824.
    const struct {
        const char* what;
        std::string bytes;
        std::string refusal;  // the start of the message
    } cases[] = {
        {"PNG cut inside its image data", png.substr(0, idat + (png.size() - idat) / 2),
         "the picture cannot be read: corrupt PNG picture"},
        {"PNG cut inside its image data, its end chunk after the cut",
         png.substr(0, idat + (png.size() - idat) / 2) + pngChunk("IEND", ""),
         "the picture cannot be read: corrupt PNG picture"},
        {"JPEG cut inside its image data", jpeg.substr(0, (scan + jpeg.size()) / 2),
         "the picture cannot be read: corrupt JPEG picture"},
        {"JPEG cut inside its image data, an end-of-image marker after the cut",
         jpeg.substr(0, (scan + jpeg.size()) / 2) + "\xFF\xD9", "the picture cannot be read: corrupt JPEG picture"},
        {"PNG claiming 20000 x 20000", pngClaiming(20000, 20000, 8, false),
         "the picture cannot be read: the picture is 20000 x 20000 pixels (400000000); at most 268435456 are read"},
        {"interlaced PNG claiming 32768 x 32768", pngClaiming(32768, 32768, 8, true),
         "the picture cannot be read: the picture is 32768 x 32768 pixels"},
    };
    UploadStore store(size_t{1} << 20, 100, size_t{16} << 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            store.store(c.bytes);
            // Reached when store() did not throw. The failure is not fatal, so the folder check
            // and the remaining rows still run.
            ADD_FAILURE() << "taken";
        } catch (const Refusal& refused) {
            // rfind from position 0 can match at the start alone, which makes this a prefix test.
            EXPECT_EQ(refused.reason.rfind(c.refusal, 0), 0u) << refused.reason;
            EXPECT_EQ(refused.reason.find('\n'), std::string::npos) << refused.reason;
        }
        EXPECT_EQ(listDirectory(store.folder()), std::vector<std::string>{});
    }
    // The undamaged pictures go into the same store last, to show that the refusals came from the
    // damage and not from the test pictures.
    for (const std::string& whole : {png, jpeg}) EXPECT_TRUE(fs::exists(store.store(whole)));
    // Two files means that neither picture replaced the other.
    EXPECT_EQ(listDirectory(store.folder()).size(), 2u);
}

}  // namespace
}  // namespace lumivex::tool::test
