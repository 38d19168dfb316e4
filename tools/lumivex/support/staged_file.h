// Output files that appear whole or not at all: the content goes to a
// temporary file in the target's directory, which commit() renames onto the
// target. A staged file that is destroyed before commit() leaves nothing
// behind, and neither does a run ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE
// once removeStagedFilesOnSignals() is in force.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>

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

    // Writes to the temporary file; throws ToolError naming the target when
    // the write fails.
    void write(const std::string& text);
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

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove the
// temporary files of every staged file not yet committed and end the
// program with status 128 + the signal number (130 for SIGINT, 143 for
// SIGTERM).
void removeStagedFilesOnSignals();

// Blocks those signals in the calling thread for its lifetime. A thread
// started meanwhile inherits the block and keeps it, so that the main thread
// is the one that handles them.
class CleanupSignalsBlocked {
public:
    CleanupSignalsBlocked();
    ~CleanupSignalsBlocked();
    CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// The temporary files staged and not yet committed or removed.
std::vector<std::string> stagedTemporaries();

// Refuses two outputs on one path: throws ToolError "OPTION: same file as
// OTHER (PATH)" for the first path given twice. Each entry is an option name
// and its path; empty paths are skipped.
void refuseSharedOutputs(const std::vector<std::pair<std::string, std::filesystem::path>>& outputs);

}  // namespace lumivex::tool
