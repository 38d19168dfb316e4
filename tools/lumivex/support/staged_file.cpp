#include "support/staged_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

namespace fs = std::filesystem;

std::string systemError(int error) { return std::strerror(error != 0 ? error : EIO); }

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

struct Input {
    std::string name;
    fs::path path;
    dev_t device;
    ino_t inode;
};

std::vector<Input>& inputs() {
    static std::vector<Input> noted;
    return noted;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The input that `path` is, if any.
const Input* inputAt(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    for (const Input& input : inputs())
        if (input.device == st.st_dev && input.inode == st.st_ino) return &input;
    return nullptr;
}

std::string sameAsInput(const std::string& option, const fs::path& path, const Input& input) {
    return (option.empty() ? "" : option + ": ") + printable(path.string()) + " is the same file as " + input.name + " (" +
           printable(input.path.string()) +
           "); an output never replaces an input";
}

// Where an output's content goes: `path` with every symbolic link followed
// (a link that points nowhere gives the path it points to, where the file is
// then made), and whether a link led into /proc, as /dev/stdout and
// /dev/fd/N do: such a name stands for an open descriptor, not for a place.
struct Destination {
    fs::path path;
    bool descriptor = false;
};

Destination followLinks(const fs::path& target) {
    Destination d{target, false};
    const auto inProc = [](const fs::path& p) {
        const std::string s = fs::absolute(p).lexically_normal().string();
        return s.rfind("/proc/", 0) == 0 || s.rfind("/dev/fd/", 0) == 0;
    };
    d.descriptor = inProc(target);
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(d.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return d;
        if (hops == 40) fail(target.string(), 0, "", "cannot write the file: " + systemError(ELOOP));
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(d.path.c_str(), link.data(), link.size());
        if (length < 0) fail(target.string(), 0, "", "cannot write the file: " + systemError(errno));
        link.resize(static_cast<size_t>(length));
        const fs::path next = fs::path(link).is_absolute() ? fs::path(link) : d.path.parent_path() / link;
        if (inProc(d.path) || inProc(next)) {
            // /proc/self/fd/1 reads "pipe:[1234]" or the name of whatever
            // the descriptor has open: open the name as given instead.
            d.path = target;
            d.descriptor = true;
            return d;
        }
        d.path = next;
    }
}

// A direct output's descriptor: the standard stream that `path` names
// through /proc, a connection to a socket, or the node opened for writing
// without creating or truncating it.
int openDirect(const fs::path& path, const struct stat& st, bool descriptor, const std::string& name) {
    if (descriptor) {
        for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            struct stat open {};
            if (::fstat(fd, &open) == 0 && sameFile(open, st)) {
                const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
                if (copy < 0) fail(name, 0, "", "cannot write the file: " + systemError(errno));
                return copy;
            }
        }
    }
    if (S_ISSOCK(st.st_mode)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string where = path.string();
        if (where.size() >= sizeof address.sun_path)
            fail(name, 0, "", "cannot connect to the socket: " + systemError(ENAMETOOLONG));
        std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            if (fd >= 0) ::close(fd);
            fail(name, 0, "", "cannot connect to the socket: " + systemError(error));
        }
        return fd;
    }
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (S_ISREG(st.st_mode) ? O_TRUNC : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) fail(name, 0, "", "cannot open for writing: " + systemError(errno));
    return fd;
}

}  // namespace

CleanupSignalsBlocked::CleanupSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

CleanupSignalsBlocked::~CleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

StagedFile::StagedFile(fs::path target) : target_(std::move(target)) {
    const std::string name = target_.string();
    const Destination destination = followLinks(target_);
    destination_ = destination.path;
    if (const Input* input = inputAt(destination_)) throw ToolError(sameAsInput("", target_, *input));

    struct stat st {};
    const bool exists = ::stat(destination_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) fail(name, 0, "", "cannot write the file: " + systemError(EISDIR));
    if (exists && (destination.descriptor || !S_ISREG(st.st_mode))) {
        direct_ = true;
        const int fd = openDirect(destination_, st, destination.descriptor, name);
        stream_ = ::fdopen(fd, "wb");
        if (stream_ == nullptr) {
            const int error = errno;
            ::close(fd);
            fail(name, 0, "", "cannot write the file: " + systemError(error));
        }
        return;
    }

    const fs::path directory = destination_.has_parent_path() ? destination_.parent_path() : fs::path(".");
    std::string pattern = (directory / ("." + destination_.filename().string() + ".tmp-XXXXXX")).string();
    const SignalBlock block;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) fail(name, 0, "", "cannot create the file: " + systemError(errno));
    temporary_ = pattern;
    stagedNames().push_back(pattern);
    if (exists) {
        // The replacement keeps the old file's owner where permitted (the
        // group alone, else nothing) and its mode; the owner first, since
        // changing it clears the set-user-ID and set-group-ID bits.
        [[maybe_unused]] const bool owned =
            ::fchown(fd, st.st_uid, st.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0;
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        // mkstemp creates the file for its owner only; give it the usual mode.
        ::fchmod(fd, 0666 & ~currentUmask());
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const int error = errno;
        ::close(fd);
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        forget(pattern);
        fail(name, 0, "", "cannot create the file: " + systemError(error));
    }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      stream_(std::exchange(other.stream_, nullptr)),
      heldDescriptor_(std::exchange(other.heldDescriptor_, -1)),
      direct_(other.direct_),
      committed_(std::exchange(other.committed_, true)),
      firstError_(other.firstError_) {}

StagedFile::~StagedFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (heldDescriptor_ >= 0) ::close(heldDescriptor_);
    if (!committed_ && !temporary_.empty()) {
        const SignalBlock block;
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        forget(temporary_.string());
    }
}

void StagedFile::write(const std::string& text) {
    try {
        writeAll(stream_, text, target_.string());
    } catch (const ToolError&) {
        if (firstError_ == 0) firstError_ = errno;
        throw;
    }
}

void StagedFile::close() {
    if (heldDescriptor_ >= 0) {
        const bool failed = ::close(heldDescriptor_) != 0;
        const int error = errno;
        heldDescriptor_ = -1;
        if (failed && error != EINTR) fail(target_.string(), 0, "", "cannot write the file: " + systemError(error));
    }
    if (stream_ == nullptr) return;
    // The reason of the first failure: a later fflush may report none.
    errno = 0;
    const bool writeFailed = std::ferror(stream_) != 0;
    const bool flushFailed = std::fflush(stream_) != 0;
    int error = flushFailed ? errno : 0;
    const bool closeFailed = std::fclose(stream_) != 0;
    if (error == 0 && closeFailed) error = errno;
    stream_ = nullptr;
    if (firstError_ != 0) error = firstError_;
    if (writeFailed || flushFailed || closeFailed)
        fail(target_.string(), 0, "", "cannot write the file: " + systemError(error));
}

std::filesystem::path StagedFile::nameForWriter() {
    if (!direct_) {
        close();
        return temporary_;
    }
    if (stream_ != nullptr) {
        std::fflush(stream_);
        heldDescriptor_ = ::dup(::fileno(stream_));
        std::fclose(stream_);
        stream_ = nullptr;
        if (heldDescriptor_ < 0) fail(target_.string(), 0, "", "cannot write the file: " + systemError(errno));
    }
    return "/proc/self/fd/" + std::to_string(heldDescriptor_);
}

void StagedFile::commit() {
    close();
    if (direct_) {
        committed_ = true;
        return;
    }
    // An input read since the file was staged (a picture a recording
    // names) is not replaced either.
    if (const Input* input = inputAt(destination_)) throw ToolError(sameAsInput("", target_, *input));
    const SignalBlock block;
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0)
        fail(target_.string(), 0, "", "cannot write the file: " + systemError(errno));
    committed_ = true;
    forget(temporary_.string());
}

void commitAll(const std::vector<StagedFile*>& outputs, std::FILE* report, const std::string& reportName) {
    for (StagedFile* file : outputs) file->close();
    flushChecked(report, reportName);
    for (StagedFile* file : outputs) file->commit();
}

void removeStagedFilesOnSignals() {
    gNamesForHandler = &stagedNames();
    struct sigaction action {};
    action.sa_handler = removeStagedAndExit;
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
    for (int s : kCleanupSignals) sigaction(s, &action, nullptr);
    // Past the file-size limit (ulimit -f) a write fails with EFBIG, a write
    // error like any other, instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
}

void reserveStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void noteInput(const std::string& name, const fs::path& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return;  // reading it will say why
    inputs().push_back({name, path.lexically_normal(), st.st_dev, st.st_ino});
}

void refuseOverwrites(const std::vector<NamedPath>& given, const std::vector<NamedPath>& outputs) {
    for (const auto& [name, path] : given) noteInput(name, path);
    struct Seen {
        std::string option;
        bool exists;
        struct stat st;
        fs::path key;
    };
    std::vector<Seen> seen;
    for (const auto& [option, path] : outputs) {
        if (path.empty()) continue;
        if (const Input* input = inputAt(path)) throw ToolError(sameAsInput(option, path, *input));
        Seen s{option, false, {}, {}};
        s.exists = ::stat(path.c_str(), &s.st) == 0;
        if (!s.exists) {
            // Where the file will be made: a link that points nowhere yet
            // leads there, so two names meet at its final target.
            const fs::path target = followLinks(path).path;
            std::error_code error;
            s.key = fs::weakly_canonical(fs::absolute(target), error);
            if (error) s.key = fs::absolute(target).lexically_normal();
        }
        for (const Seen& other : seen) {
            const bool same = s.exists ? other.exists && sameFile(other.st, s.st) && !S_ISCHR(s.st.st_mode)
                                       : !other.exists && other.key == s.key;
            if (same) throw ToolError(option + ": same file as " + other.option + " (" + printable(path.string()) + ")");
        }
        seen.push_back(std::move(s));
    }
}

void requireRegularFile(const std::string& option, const fs::path& path, const std::string& why) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
    const char* kind = S_ISFIFO(st.st_mode)   ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISDIR(st.st_mode)  ? "a directory"
                                              : "not a regular file";
    throw ToolError(option + ": " + printable(path.string()) + " is " + kind + "; " + why);
}

void requireExtension(const std::string& option, const fs::path& path, const std::string& extension,
                      const std::string& what) {
    if (path.empty()) return;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
    std::string given = path.extension().string();
    std::transform(given.begin(), given.end(), given.begin(), [](unsigned char c) { return std::tolower(c); });
    if (given != extension)
        throw ToolError(option + ": " + printable(path.string()) + ": " + what + " files end in " + extension);
}

}  // namespace lumivex::tool
