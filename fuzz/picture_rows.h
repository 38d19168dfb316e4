// The PNG and JPEG targets' use of a picture reader: every row read, as the
// commands that stream a picture read it, and what the reader says of the
// picture checked on the way (size within the pixel limit, a maximum of 255
// or 65535, every sample within it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "media/picture_reader.h"

namespace lumivex::fuzz {

// The targets' pixel limit: 16 M pixels, about 100 MB held whole, so that
// an input may claim any size the readers take without reaching libFuzzer's
// memory limit (the readers refuse more from the header).
inline constexpr uint64_t kFuzzMaxPicturePixels = uint64_t{1} << 24;

// fmemopen'd bytes, for the readers that take an open file.
inline std::FILE* openBytes(const uint8_t* data, size_t size) {
    return size == 0 ? nullptr : fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

inline void readEveryRow(tool::PictureReader& reader) {
    const uint64_t pixels = uint64_t{reader.width()} * reader.height();
    const char* fault = nullptr;
    if (reader.width() == 0 || reader.height() == 0) fault = "an empty picture was opened";
    else if (pixels > tool::maxPicturePixels()) fault = "a picture over the pixel limit was opened";
    else if (reader.maxValue() != 255 && reader.maxValue() != 65535) fault = "a maximum other than 255 or 65535";
    if (fault != nullptr) {
        std::fprintf(stderr, "lumivex fuzz: %s (%ux%u, maximum %u)\n", fault, reader.width(), reader.height(),
                     reader.maxValue());
        std::abort();
    }
    std::vector<uint16_t> row(size_t{reader.width()} * 3);
    for (uint32_t y = 0; y < reader.height(); ++y) {
        reader.readRow(row.data());
        for (const uint16_t sample : row)
            if (sample > reader.maxValue()) {
                std::fprintf(stderr, "lumivex fuzz: sample %u over the maximum %u in row %u\n", sample,
                             reader.maxValue(), y);
                std::abort();
            }
    }
}

}  // namespace lumivex::fuzz
