// The names an upload is listed under and a download is saved under.
#include <gtest/gtest.h>

#include "serve/file_names.h"

namespace lumivex::tool::test {
namespace {

// Escapes are decoded before unsafe characters are replaced, so %2F and a plain slash both end as
// one underscore. Each byte that is not valid UTF-8 gets its own: %ED%A0%80 gives three. A percent
// sign without two hex digits after it stays as it is.
TEST(FileNames, AnUploadsNameIsDecodedAndMadeSafe) {
    const struct {
        std::string header, name;
    } cases[] = {
        {"photo.png", "photo.png"},
        {"%C3%A9t%C3%A9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},     // as encodeURIComponent writes it
        {"%E2%82%AC%20100.png", "\xE2\x82\xAC 100.png"},
        {"..%2F..%2Fetc%2Fpasswd", ".._.._etc_passwd"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a%5Cb", "a_b"},
        {"a%0Ab%0D%00c%7F", "a_b__c_"},
        {"%FF%FE.png", "__.png"},                               // not UTF-8
        {"%C0%AF.png", "__.png"},                               // an overlong '/'
        {"%ED%A0%80.png", "___.png"},                           // a surrogate
        {"%F4%90%80%80", "____"},                               // past U+10FFFF
        {"%E2%82", "__"},                                       // cut short
        {"100%.png", "100%.png"},                               // not an escape
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"", "upload-1.png"},
        {std::string(256, 'a'), "upload-1.png"},
        {std::string(255, 'a'), std::string(255, 'a')},
    };
    // The second argument is the name to fall back on, expected for an empty header and for 256
    // bytes, while 255 bytes still pass whole.
    for (const auto& k : cases) EXPECT_EQ(uploadName(k.header, "upload-1.png"), k.name) << k.header;
}

// The header carries the name twice. The quoted form replaces each byte outside ASCII, so the two
// bytes of é become two underscores, while the filename* form keeps them as %C3%A9. Slashes,
// backslashes, line breaks and invalid UTF-8 become underscores in both.
TEST(FileNames, ADownloadsNameCannotChangeTheHeaderOrTheExtension) {
    const struct {
        std::string stem, suffix, disposition;
    } cases[] = {
        {"small", ".cube", "attachment; filename=\"small.cube\"; filename*=UTF-8''small.cube"},
        {"my photo", ".preview.png",
         "attachment; filename=\"my photo.preview.png\"; filename*=UTF-8''my%20photo.preview.png"},
        // A quote cannot end the name early and start a name of its own.
        {"evil.html\"; filename=\"evil.html", ".cube",
         "attachment; filename=\"evil.html__ filename__evil.html.cube\"; "
         "filename*=UTF-8''evil.html%22%3B%20filename%3D%22evil.html.cube"},
        {"a\\\"b", ".cube", "attachment; filename=\"a__b.cube\"; filename*=UTF-8''a_%22b.cube"},
        {"line\r\nSet-Cookie: x=1", ".cube",
         "attachment; filename=\"line__Set-Cookie_ x_1.cube\"; filename*=UTF-8''line__Set-Cookie%3A%20x%3D1.cube"},
        {"\xC3\xA9t\xC3\xA9", ".hdr.avif", "attachment; filename=\"__t__.hdr.avif\"; filename*=UTF-8''%C3%A9t%C3%A9.hdr.avif"},
        {"\xFF", ".cube", "attachment; filename=\"_.cube\"; filename*=UTF-8''_.cube"},
        {"a/b%41", ".cube", "attachment; filename=\"a_b_41.cube\"; filename*=UTF-8''a_b%2541.cube"},
        {"", ".cube", "attachment; filename=\"download.cube\"; filename*=UTF-8''download.cube"},
    };
    // The suffix is passed apart from the stem and ends both forms whatever the stem holds; an
    // empty stem becomes "download".
    for (const auto& k : cases) EXPECT_EQ(attachmentDisposition(k.stem, k.suffix), k.disposition) << k.stem;
}

}  // namespace
}  // namespace lumivex::tool::test
