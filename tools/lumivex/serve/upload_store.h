// Pictures dropped onto the page: kept only in a private temporary folder
// (mkdtemp, mode 0700) that goes, with everything in it, when the store
// does. A file is named by the store, never by the request; only PNG and
// JPEG pictures (told by their first bytes) up to a size are taken, and
// up to a number of them and of bytes in all.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>

#include "serve/refusal.h"

namespace lumivex::tool {

class UploadStore {
public:
    UploadStore(size_t maxBytes, size_t maxCount, size_t maxTotalBytes);
    ~UploadStore();
    UploadStore(const UploadStore&) = delete;
    UploadStore& operator=(const UploadStore&) = delete;

    // Stores the bytes as a new file and returns its path; throws
    // Refusal for an empty, too large, or non-PNG/JPEG body, one that
    // does not decode as a picture, or one past the count or total.
    std::filesystem::path store(const std::string& bytes);

    const std::filesystem::path& folder() const { return folder_; }
    size_t maxBytes() const { return maxBytes_; }

private:
    std::filesystem::path folder_;
    size_t maxBytes_, maxCount_, maxTotalBytes_;
    std::mutex lock_;
    size_t count_ = 0;
    size_t kept_ = 0, keptBytes_ = 0;  // stored or being stored
};

}  // namespace lumivex::tool
