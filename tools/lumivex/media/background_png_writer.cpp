#include "media/background_png_writer.h"

#include <utility>

#include "media/png_io.h"
#include "support/staged_file.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {
constexpr size_t kQueueRows = 32;
}

BackgroundPngWriter::BackgroundPngWriter(std::FILE* out, std::string name, uint32_t width, uint32_t height,
                                         bool sixteen)
    : out_(out), name_(std::move(name)), width_(width), height_(height), sixteen_(sixteen) {
    if (width == 0 || height == 0) fail(name_, 0, "", "cannot write an empty picture");
    slots_.assign(kQueueRows, std::vector<uint16_t>(static_cast<size_t>(width) * 3));
    // Started with the cleanup signals blocked, the thread keeps them blocked.
    const CleanupSignalsBlocked block;
    thread_ = std::thread([this] { run(); });
}

BackgroundPngWriter::~BackgroundPngWriter() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BackgroundPngWriter::run() {
    try {
        PngWriter writer(out_, name_, width_, height_, sixteen_);
        for (uint64_t row = 0; row < height_; ++row) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || submitted_ > row; });
                if (stop_ && submitted_ <= row) return;
            }
            writer.writeRow(slots_[row % kQueueRows].data());
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                encoded_ = row + 1;
            }
            changed_.notify_all();
        }
        writer.finish();
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        error_ = std::current_exception();
    }
    changed_.notify_all();
}

void BackgroundPngWriter::rethrowIfFailed() {
    if (error_) std::rethrow_exception(error_);
}

uint16_t* BackgroundPngWriter::nextRow() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return error_ || submitted_ - encoded_ < kQueueRows; });
    rethrowIfFailed();
    if (submitted_ >= height_) fail(name_, 0, "", "cannot write PNG: too many rows");
    return slots_[submitted_ % kQueueRows].data();
}

void BackgroundPngWriter::submit() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        rethrowIfFailed();
        ++submitted_;
    }
    changed_.notify_all();
}

void BackgroundPngWriter::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return error_ || done_ || (submitted_ < height_ && encoded_ == submitted_); });
    rethrowIfFailed();
    if (!done_) fail(name_, 0, "", "cannot write PNG: rows missing");
}

}  // namespace lumivex::tool
