// libFuzzer target of the PNG reader: the input is the file, read from
// memory row by row with its colour chunks (iCCP, sRGB, gAMA, cHRM, cICP)
// converted to sRGB, as preview and apply read a picture.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "media/png_io.h"
#include "media/picture_reader.h"
#include "picture_rows.h"
#include "reader_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lumivex::tool::setMaxPicturePixels(lumivex::fuzz::kFuzzMaxPicturePixels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Other bytes are not handed to this reader (openPicture tells them apart).
    if (!lumivex::tool::looksLikePng(data, size)) return -1;
    lumivex::fuzz::readInput("png", [&] {
        std::FILE* file = lumivex::fuzz::openBytes(data, size);
        unsigned char signature[8];
        if (file == nullptr || std::fread(signature, 1, sizeof signature, file) != sizeof signature) std::abort();
        lumivex::fuzz::readEveryRow(*lumivex::tool::openPng(file, "fuzz.png"));
    });
    return 0;
}
