// Output files, one mechanism for every command.
//
// A regular file, or a path where nothing is yet, is written to a temporary
// file in the target's directory, which commit() renames onto it: the output
// appears whole or not at all, with the old file's mode (and owner, where
// permitted). A symbolic link is followed: the link stays, its target gets
// the new content. Anything else (a device, a FIFO, a socket, /dev/stdout)
// is written to directly and never replaced. A staged file destroyed before
// commit() leaves nothing behind, and neither does a run ended by SIGINT,
// SIGTERM, SIGHUP or SIGPIPE once removeStagedFilesOnSignals() is in force.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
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

    // The open stream of the output; valid until close() or commit().
    std::FILE* stream() const { return stream_; }
    // The path as given, named in messages.
    const std::filesystem::path& target() const { return target_; }
    // Where the content goes once committed: the target with its symbolic
    // links followed.
    const std::filesystem::path& destination() const { return destination_; }
    // The temporary file; empty for a direct output.
    const std::filesystem::path& temporary() const { return temporary_; }

    // Writes to the output; throws ToolError naming the target and the
    // reason when the write fails.
    void write(const std::string& text);
    // Flushes and closes the output; throws if any write failed.
    void close();
    // close(), then renames the temporary file onto the destination (a
    // direct output is complete once closed).
    void commit();
    // For a writer that opens the output by its name: closes the stream and
    // gives the temporary file's name, or for a direct output the name of
    // the open descriptor (/proc/self/fd/N), which stays open until commit()
    // or destruction.
    std::filesystem::path nameForWriter();

private:
    std::filesystem::path target_;
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    std::FILE* stream_ = nullptr;
    int heldDescriptor_ = -1;  // a direct output's descriptor after nameForWriter()
    bool direct_ = false;
    bool committed_ = false;
    int firstError_ = 0;
};

// Closes every output, then flushes `report` (standard output) and throws
// ToolError "REPORT_NAME: cannot write: REASON" if it did not take all that
// was written to it, and only then commits the outputs: a run whose report
// fails leaves none of its staged outputs.
void commitAll(const std::vector<StagedFile*>& outputs, std::FILE* report, const std::string& reportName);

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove the
// temporary files of every staged file not yet committed and end the
// program with status 128 + the signal number (130 for SIGINT, 143 for
// SIGTERM). Also ignores SIGXFSZ, so that a write past the file-size limit
// fails with EFBIG and is reported like a full disk.
void removeStagedFilesOnSignals();

// Keeps descriptors 0, 1 and 2 taken: one that is closed is opened on
// /dev/null for reading only, so that no output file gets it and every
// write to a closed standard output fails (EBADF) instead of landing in a
// file opened later.
void reserveStandardStreams();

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

// An option (or argument) name and its path; empty paths are skipped.
using NamedPath = std::pair<std::string, std::filesystem::path>;

// Remembers an input of this run. A StagedFile whose destination is the same
// file (same device and inode) as an input is refused when it is made and
// again before its rename, so an input read later in the run is never
// replaced either.
void noteInput(const std::string& name, const std::filesystem::path& path);
// Refuses, before anything is written, an output that is the same file as
// an input ("OPTION: PATH is the same file as INPUT (PATH); an output never
// replaces an input"), and two outputs on one file ("OPTION: same file as
// OTHER (PATH)"). Files are compared by device and inode; paths that do not
// exist yet by the absolute, normalised form of the place where the file
// will be made: symbolic links followed, one that points nowhere too
// (relative to its own folder, at most 40 of them). Several outputs may share a
// character device (/dev/null). The inputs are noted as by noteInput().
void refuseOverwrites(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs);
// Refuses an output that exists and is not a regular file once its links
// are followed (a FIFO, a socket, a device, a directory), for a writer that
// must seek back in its file: "OPTION: PATH is a FIFO; WHY".
void requireRegularFile(const std::string& option, const std::filesystem::path& path, const std::string& why);

// Refuses an output path of a regular file (or a new path) that does not end
// in `extension` (".svg"): "OPTION: PATH: WHAT files end in EXTENSION".
// Devices, FIFOs and the like take any name.
void requireExtension(const std::string& option, const std::filesystem::path& path, const std::string& extension,
                      const std::string& what);

}  // namespace lumivex::tool
