// libFuzzer target of the JPEG reader: the input is the file, read from
// memory row by row with its ICC profile, CMYK samples and EXIF orientation
// applied, as preview and apply read a picture.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "media/jpeg_io.h"
#include "media/picture_reader.h"
#include "picture_rows.h"
#include "reader_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lumivex::tool::setMaxPicturePixels(lumivex::fuzz::kFuzzMaxPicturePixels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Other bytes are not handed to this reader (openPicture tells them apart).
    if (!lumivex::tool::looksLikeJpeg(data, size)) return -1;
    lumivex::fuzz::readInput("jpeg", [&] {
        std::FILE* file = lumivex::fuzz::openBytes(data, size);
        if (file == nullptr) std::abort();
        lumivex::fuzz::readEveryRow(*lumivex::tool::openJpeg(file, "fuzz.jpg"));
    });
    return 0;
}
