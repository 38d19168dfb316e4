#include "support/staged_file.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

std::string systemError() { return std::strerror(errno); }

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The names of the temporary files that exist now. It changes only while
// the cleanup signals are blocked, so the handler never sees it half-changed
// and only reads it.
std::vector<std::string>& stagedNames() {
    static std::vector<std::string> names;
    return names;
}
std::vector<std::string>* volatile gNamesForHandler = nullptr;

using SignalBlock = CleanupSignalsBlocked;

void forget(const std::string& name) {
    auto& names = stagedNames();
    const auto at = std::find(names.begin(), names.end(), name);
    if (at != names.end()) names.erase(at);
}

extern "C" void removeStagedAndExit(int signal) {
    // Only async-signal-safe calls: unlink and _exit.
    if (const std::vector<std::string>* names = gNamesForHandler)
        for (const std::string& name : *names) ::unlink(name.c_str());
    ::_exit(128 + signal);
}

}  // namespace

CleanupSignalsBlocked::CleanupSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

CleanupSignalsBlocked::~CleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

StagedFile::StagedFile(std::filesystem::path target) : target_(std::move(target)) {
    const std::filesystem::path directory =
        target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    std::string pattern =
        (directory / ("." + target_.filename().string() + ".tmp-XXXXXX")).string();
    const SignalBlock block;
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) fail(target_.string(), 0, "", "cannot create the file: " + systemError());
    temporary_ = pattern;
    stagedNames().push_back(pattern);
    // mkstemp creates the file for its owner only; give it the usual mode.
    ::fchmod(fd, 0666 & ~currentUmask());
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const std::string why = systemError();
        ::close(fd);
        std::filesystem::remove(temporary_);
        forget(pattern);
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
        const SignalBlock block;
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        forget(temporary_.string());
    }
}

void StagedFile::write(const std::string& text) { writeAll(stream_, text, target_.string()); }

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
    const SignalBlock block;
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) fail(target_.string(), 0, "", "cannot write the file: " + error.message());
    committed_ = true;
    forget(temporary_.string());
}

void writeTextFile(const std::filesystem::path& path, const std::string& text) {
    StagedFile file(path);
    file.write(text);
    file.commit();
}

void removeStagedFilesOnSignals() {
    gNamesForHandler = &stagedNames();
    struct sigaction action {};
    action.sa_handler = removeStagedAndExit;
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
    for (int s : kCleanupSignals) sigaction(s, &action, nullptr);
}

std::vector<std::string> stagedTemporaries() {
    const SignalBlock block;
    return stagedNames();
}

void refuseSharedOutputs(const std::vector<std::pair<std::string, std::filesystem::path>>& outputs) {
    std::vector<std::pair<std::string, std::filesystem::path>> seen;
    for (const auto& [option, path] : outputs) {
        if (path.empty()) continue;
        std::error_code error;
        std::filesystem::path key = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
        if (error) key = std::filesystem::absolute(path).lexically_normal();
        for (const auto& [otherOption, otherKey] : seen)
            if (otherKey == key)
                throw ToolError(option + ": same file as " + otherOption + " (" + path.string() + ")");
        seen.emplace_back(option, key);
    }
}

}  // namespace lumivex::tool
