#include "media/background_png_writer.h"

#include <utility>

#include "media/png_io.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

constexpr size_t kQueueRows = 32;

// The height of a picture that is not empty.
uint32_t checkedHeight(const std::string& name, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) fail(name, 0, "", "cannot write an empty picture");
    return height;
}

}  // namespace

BackgroundPngWriter::BackgroundPngWriter(std::FILE* out, std::string name, uint32_t width, uint32_t height,
                                         bool sixteen, PictureEncoding encoding)
    : out_(out),
      name_(std::move(name)),
      width_(width),
      height_(checkedHeight(name_, width, height)),
      sixteen_(sixteen),
      encoding_(encoding),
      queue_(kQueueRows, [this](std::vector<uint16_t>& row) { encode(row); }) {}

// The queue goes first (its thread is joined), then the writer it used.
BackgroundPngWriter::~BackgroundPngWriter() = default;

void BackgroundPngWriter::encode(const std::vector<uint16_t>& row) {
    // Made here, so that the PNG header is written on this thread like every row.
    if (!writer_) writer_ = std::make_unique<PngWriter>(out_, name_, width_, height_, sixteen_, encoding_);
    writer_->writeRow(row.data());
    if (++encoded_ == height_) writer_->finish();
}

uint16_t* BackgroundPngWriter::nextRow() {
    std::vector<uint16_t>& row = queue_.slot();
    if (submitted_ >= height_) fail(name_, 0, "", "cannot write PNG: too many rows");
    row.resize(static_cast<size_t>(width_) * 3);
    return row.data();
}

void BackgroundPngWriter::submit() {
    queue_.push();
    ++submitted_;
}

void BackgroundPngWriter::finish() {
    queue_.drain();
    if (submitted_ != height_) fail(name_, 0, "", "cannot write PNG: rows missing");
}

}  // namespace lumivex::tool
