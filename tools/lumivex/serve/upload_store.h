// Pictures dropped onto the page: kept only in a private temporary folder
// (mkdtemp, mode 0700) that goes, with everything in it, when the store
// does. A file is named by the store, never by the request; only PNG and
// JPEG pictures (told by their first bytes) up to a size are taken.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>

namespace lumivex::tool {

struct UploadRefused {
    std::string message;  // one line for the page
};

class UploadStore {
public:
    explicit UploadStore(size_t maxBytes);
    ~UploadStore();
    UploadStore(const UploadStore&) = delete;
    UploadStore& operator=(const UploadStore&) = delete;

    // Stores the bytes as a new file and returns its path; throws
    // UploadRefused for an empty, too large, or non-PNG/JPEG body, or one
    // that does not decode as a picture.
    std::filesystem::path store(const std::string& bytes);

    const std::filesystem::path& folder() const { return folder_; }
    size_t maxBytes() const { return maxBytes_; }

private:
    std::filesystem::path folder_;
    size_t maxBytes_;
    std::mutex lock_;
    size_t count_ = 0;
};

}  // namespace lumivex::tool
