#include "serve/upload_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/picture_reader.h"
#include "media/png_io.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace fs = std::filesystem;

namespace {

bool looksLikeJpeg(const std::string& bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

void writeAll(int fd, const std::string& bytes, const fs::path& path) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ToolError(path.string() + ": cannot write: " + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

}  // namespace

UploadStore::UploadStore(size_t maxBytes, size_t maxCount, size_t maxTotalBytes)
    : maxBytes_(maxBytes), maxCount_(maxCount), maxTotalBytes_(maxTotalBytes) {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "lumivex-explore-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        throw ToolError("cannot make a private folder for uploads in " + base.string() + ": " + std::strerror(errno));
    folder_ = name.data();
}

UploadStore::~UploadStore() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

fs::path UploadStore::store(const std::string& bytes) {
    if (bytes.empty()) throw Refusal{kBadRequest, "the upload is empty"};
    if (bytes.size() > maxBytes_)
        throw Refusal{kBadRequest, "the upload is " + std::to_string(bytes.size()) + " bytes; at most " +
                            std::to_string(maxBytes_) + " are taken"};
    const bool png = looksLikePng(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!png && !looksLikeJpeg(bytes)) throw Refusal{kBadRequest, "only PNG and JPEG pictures are taken"};
    fs::path path;
    {
        const std::lock_guard hold(lock_);
        if (kept_ >= maxCount_)
            throw Refusal{kBadRequest, "the page holds " + std::to_string(kept_) + " uploads, the most it takes"};
        if (bytes.size() > maxTotalBytes_ - keptBytes_)
            throw Refusal{kBadRequest, "the uploads would be over " + std::to_string(maxTotalBytes_) + " bytes in all"};
        ++kept_;
        keptBytes_ += bytes.size();
        path = folder_ / ("upload-" + std::to_string(++count_) + (png ? ".png" : ".jpg"));
    }
    // Gives the place back unless the picture is kept.
    struct Reservation {
        UploadStore& store;
        size_t bytes;
        bool kept = false;
        ~Reservation() {
            if (kept) return;
            const std::lock_guard hold(store.lock_);
            --store.kept_;
            store.keptBytes_ -= bytes;
        }
    } reservation{*this, bytes.size()};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw ToolError(path.string() + ": cannot create: " + std::strerror(errno));
    try {
        writeAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        fs::remove(path);
        throw;
    }
    if (::close(fd) != 0) {
        fs::remove(path);
        throw ToolError(path.string() + ": cannot write: " + std::strerror(errno));
    }
    // A picture that does not decode is refused now rather than at its first render.
    try {
        const std::unique_ptr<PictureReader> reader = openPicture(path);
        std::vector<uint16_t> row(static_cast<size_t>(reader->width()) * 3);
        for (uint32_t y = 0; y < reader->height(); ++y) reader->readRow(row.data());
    } catch (const ToolError& e) {
        std::error_code ignored;
        fs::remove(path, ignored);
        std::string reason = e.what();
        const std::string prefix = path.string() + ": ";
        if (reason.rfind(prefix, 0) == 0) reason = reason.substr(prefix.size());
        throw Refusal{kBadRequest, "the picture cannot be read: " + reason};
    }
    reservation.kept = true;
    return path;
}

}  // namespace lumivex::tool
