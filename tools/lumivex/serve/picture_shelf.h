// The pictures of the latest renders, kept for the page to fetch as files
// of their own (an <img> decodes a PNG fetched so faster than one inside
// the render's JSON): each has a number, and the oldest make way for new
// ones, beyond a count or a total size (the newest is always kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace lumivex::tool {

class PictureShelf {
public:
    PictureShelf(size_t capacity, size_t maxBytes) : capacity_(capacity), maxBytes_(maxBytes) {}

    // Keeps the bytes; their number.
    uint64_t put(std::string bytes) {
        const std::lock_guard hold(lock_);
        bytes_ += bytes.size();
        kept_.emplace_back(++last_, std::make_shared<const std::string>(std::move(bytes)));
        while (kept_.size() > 1 && (kept_.size() > capacity_ || bytes_ > maxBytes_)) {
            bytes_ -= kept_.front().second->size();
            kept_.pop_front();
        }
        return last_;
    }
    // The bytes of number `id`, or null when they are no longer kept.
    std::shared_ptr<const std::string> get(uint64_t id) const {
        const std::lock_guard hold(lock_);
        for (const auto& [number, bytes] : kept_)
            if (number == id) return bytes;
        return nullptr;
    }

private:
    mutable std::mutex lock_;
    size_t capacity_, maxBytes_;
    size_t bytes_ = 0;
    uint64_t last_ = 0;
    std::deque<std::pair<uint64_t, std::shared_ptr<const std::string>>> kept_;
};

}  // namespace lumivex::tool
