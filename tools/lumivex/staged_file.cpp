#include "lumivex/staged_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "lumivex/tool_error.h"

namespace lumivex::tool {
namespace {

std::string systemError() { return std::strerror(errno); }

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path target) : target_(std::move(target)) {
    const std::filesystem::path directory =
        target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    std::string pattern =
        (directory / ("." + target_.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) fail(target_.string(), 0, "", "cannot create the file: " + systemError());
    temporary_ = pattern;
    // mkstemp creates the file for its owner only; give it the usual mode.
    ::fchmod(fd, 0666 & ~currentUmask());
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const std::string why = systemError();
        ::close(fd);
        std::filesystem::remove(temporary_);
        fail(target_.string(), 0, "", "cannot create the file: " + why);
    }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      stream_(std::exchange(other.stream_, nullptr)),
      committed_(std::exchange(other.committed_, true)) {}

StagedFile::~StagedFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void StagedFile::close() {
    if (stream_ == nullptr) return;
    const bool writeFailed = std::ferror(stream_) != 0;
    const bool flushFailed = std::fflush(stream_) != 0;
    const std::string why = systemError();
    const bool closeFailed = std::fclose(stream_) != 0;
    stream_ = nullptr;
    if (writeFailed || flushFailed || closeFailed)
        fail(target_.string(), 0, "", "cannot write the file: " + why);
}

void StagedFile::commit() {
    close();
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) fail(target_.string(), 0, "", "cannot write the file: " + error.message());
    committed_ = true;
}

void writeTextFile(const std::filesystem::path& path, const std::string& text) {
    StagedFile file(path);
    std::fwrite(text.data(), 1, text.size(), file.stream());
    file.commit();
}

}  // namespace lumivex::tool
