#include "media/picture_reader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/jpeg_io.h"
#include "media/png_io.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

std::atomic<uint64_t> maxPixels{kDefaultMaxPicturePixels};

}  // namespace

void setMaxPicturePixels(uint64_t pixels) { maxPixels.store(pixels, std::memory_order_relaxed); }

uint64_t maxPicturePixels() { return maxPixels.load(std::memory_order_relaxed); }

void checkPictureSize(const std::string& name, uint64_t width, uint64_t height) {
    const uint64_t limit = maxPicturePixels();
    if (width * height <= limit) return;  // both below 2^32: no overflow
    fail(name, 0, "",
         "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
             std::to_string(width * height) + "); at most " + std::to_string(limit) +
             " are read (--max-pixels raises the limit)");
}

std::unique_ptr<PictureReader> openPicture(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) fail(name, 0, "", std::string("cannot open the picture: ") + std::strerror(errno));
    unsigned char signature[8];
    const size_t got = std::fread(signature, 1, sizeof signature, file);
    if (looksLikePng(signature, got)) return openPng(file, name);
    if (looksLikeJpeg(signature, got)) {
        std::rewind(file);
        return openJpeg(file, name);
    }
    std::fclose(file);
    fail(name, 0, "", "not a PNG or JPEG picture");
}

Image readAll(PictureReader& reader) {
    // The first row before the whole: a file that holds less than its
    // header claims fails there, before the picture's memory is taken.
    const size_t rowSamples = static_cast<size_t>(reader.width()) * 3;
    std::vector<uint16_t> first(rowSamples);
    if (reader.height() > 0) reader.readRow(first.data());
    Image image = Image::blank(reader.width(), reader.height(), reader.maxValue());
    std::copy(first.begin(), first.end(), image.samples.begin());
    for (uint32_t y = 1; y < image.height; ++y) reader.readRow(image.samples.data() + y * rowSamples);
    return image;
}

Image readPicture(const std::filesystem::path& path) { return readAll(*openPicture(path)); }

}  // namespace lumivex::tool
