// Output files that appear whole or not at all: the content goes to a
// temporary file in the target's directory, which commit() renames onto the
// target. A staged file that is destroyed before commit() leaves nothing behind.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace lumivex::tool {

class StagedFile {
public:
    explicit StagedFile(std::filesystem::path target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;

    // The open stream of the temporary file; valid until close() or commit().
    std::FILE* stream() const { return stream_; }
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }

    // Flushes and closes the temporary file; throws if any write failed.
    void close();
    // close(), then renames the temporary file onto the target.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

// Writes text to path through a staged file.
void writeTextFile(const std::filesystem::path& path, const std::string& text);

}  // namespace lumivex::tool
