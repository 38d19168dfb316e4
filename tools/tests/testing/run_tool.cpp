#include "testing/run_tool.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "testing/test_files.h"

// POSIX has the program declare this itself; it hands the test's own environment on to the
// children.
extern char** environ;

namespace lumivex::tool::test {

namespace {

// Returns the pid without waiting, so the caller must reap the child with waitStatus(). The file
// actions run in the order they are added: a relative `outPath` or `errPath` is opened against the
// test's working directory, before the change to `directory`.
int spawn(const std::string& program, const std::vector<std::string>& arguments, const std::filesystem::path& directory,
          const std::string& outPath, const std::string& errPath) {
    const std::string where = directory.string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, where.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // Unlike posix_spawnp, this does not search PATH, so `program` must be a path. The error comes
    // back as the return value, not in errno.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    return pid;
}

// Blocks until the child ends and folds its end into one number: exit status 3 gives 3, death by
// SIGTERM (15) gives 128 + 15 = 143.
int waitStatus(int pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// execve's argument vector: the tool, then the arguments, which must outlive it.
std::vector<char*> toolArgv(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(LUMIVEX_TOOL_PATH));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory, const std::string& stdoutPath) {
    TempDir capture;
    const std::string outPath = stdoutPath.empty() ? (capture / "stdout").string() : stdoutPath;
    const std::string errPath = (capture / "stderr").string();
    const int pid = spawn(program, arguments, directory, outPath, errPath);
    const int status = waitStatus(pid);

    ProgramRun run;
    // Any status above 128 counts as death by a signal here, such as 139 for SIGSEGV, and becomes
    // -1; waitForTool() keeps the number instead.
    run.exitCode = status > 128 ? -1 : status;
    if (stdoutPath.empty()) run.out = readText(outPath);
    run.err = readText(errPath);
    return run;
}

ProgramRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                   const std::string& stdoutPath) {
    return runProgram(LUMIVEX_TOOL_PATH, arguments, directory, stdoutPath);
}

StartedTool startTool(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                      const std::filesystem::path& capture) {
    StartedTool tool;
    tool.capture = capture;
    // The two files are created but not their folder, so `capture` must exist already.
    tool.pid = spawn(LUMIVEX_TOOL_PATH, arguments, directory, (capture / "stdout").string(),
                     (capture / "stderr").string());
    return tool;
}

// Call it once for each started tool: the wait reaps the child, and a second one would find no
// such child and throw.
ProgramRun waitForTool(const StartedTool& tool) {
    ProgramRun run;
    run.exitCode = waitStatus(tool.pid);
    run.out = readText(tool.capture / "stdout");
    run.err = readText(tool.capture / "stderr");
    return run;
}

namespace {

// Runs the tool in a forked child in `directory`, standard input from
// /dev/null, standard error (and with captureStdout standard output) to files
// of a scratch folder. `prepare` runs in the child just before exec, so only
// async-signal-safe calls; false fails the start (exit code 126).
template <typename Prepare>
ProgramRun runToolForked(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                         bool captureStdout, const Prepare& prepare) {
    TempDir capture;
    // Everything that allocates memory is built before the fork: in the child, malloc could wait
    // forever on a lock that another thread held at that moment.
    const std::string outPath = (capture / "stdout").string(), errPath = (capture / "stderr").string();
    const std::string where = directory.string();
    std::vector<char*> argv = toolArgv(arguments);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        const int in = ::open("/dev/null", O_RDONLY);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit, not exit, so that the child neither runs the test's exit handlers nor flushes its
        // copy of buffered output a second time.
        if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        // Without capture the child still has the test's own standard output here, until prepare()
        // changes that.
        if (captureStdout) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || ::dup2(out, 1) < 0) ::_exit(126);
        }
        // prepare() comes last, when the streams are in place, so that a limit or a closed
        // descriptor cannot disturb the setup above.
        if (::chdir(where.c_str()) != 0 || !prepare()) ::_exit(126);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ProgramRun run;
    const int status = waitStatus(pid);
    // A failed start shows up as an ordinary exit code, 126 from the setup or 127 from exec.
    run.exitCode = status > 128 ? -1 : status;
    if (captureStdout) run.out = readText(outPath);
    run.err = readText(errPath);
    return run;
}

}  // namespace

ProgramRun runToolWithFileSizeLimit(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                                    uint64_t maxFileBytes) {
    const rlimit limit{static_cast<rlim_t>(maxFileBytes), static_cast<rlim_t>(maxFileBytes)};
    return runToolForked(arguments, directory, true, [&limit] {
        ::signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it: the tool must ignore it itself
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    });
}

ProgramRun runToolWithStdoutClosed(const std::vector<std::string>& arguments, const std::filesystem::path& directory) {
    return runToolForked(arguments, directory, false, [] {
        // Descriptors 0 and 2 are copies by now, so closing 1 closes no other.
        ::close(1);
        // F_GETFD fails on a descriptor that is not open, so the failure is the wanted result
        // here.
        return ::fcntl(1, F_GETFD) == -1;  // descriptor 1 must be closed
    });
}

TerminalTool startToolOnTerminal(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                                 const std::filesystem::path& capture, bool stdoutToFile, bool stderrToFile) {
    TerminalTool tool;
    tool.capture = capture;
    const std::string outPath = (capture / "stdout").string(), errPath = (capture / "stderr").string();
    const std::string where = directory.string();
    std::vector<char*> argv = toolArgv(arguments);
    // The child gets the new terminal as its controlling terminal and as descriptors 0, 1 and 2,
    // so only redirected streams need work below. The caller must pass the result to
    // waitForToolOnTerminal(), which closes the master side and reaps the child.
    const pid_t pid = ::forkpty(&tool.terminal, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        if (stdoutToFile) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || ::dup2(out, 1) < 0) ::_exit(126);
        }
        if (stderrToFile) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        }
        if (::chdir(where.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    tool.pid = pid;
    return tool;
}

// Reads before it waits: a child that has filled the terminal's buffer blocks until somebody
// reads, so waiting first could hang for good.
ProgramRun waitForToolOnTerminal(TerminalTool& tool) {
    ProgramRun run;
    // The master side reads what the program wrote, then fails with EIO once
    // the program has exited and closed the terminal.
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(tool.terminal, buffer, sizeof buffer);
        if (got > 0) {
            run.out.append(buffer, static_cast<size_t>(got));
            continue;
        }
        // A signal can interrupt the read before any data arrives, which does not mean that the
        // output has ended.
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    ::close(tool.terminal);
    // The number may soon belong to another file, so `tool` must not keep it.
    tool.terminal = -1;
    // A signal stays visible as 128 + its number, for example 130 for SIGINT.
    run.exitCode = waitStatus(tool.pid);
    // A file exists only for a redirected stream; with both redirected, standard output comes
    // first. Files left in `capture` by an earlier run would be read too, so use a fresh folder.
    for (const char* name : {"stdout", "stderr"})
        if (std::filesystem::exists(tool.capture / name)) run.err += readText(tool.capture / name);
    return run;
}

std::string configuredOcioBakeLut() { return LUMIVEX_OCIOBAKELUT_PATH; }

std::string configuredFfmpeg() { return LUMIVEX_FFMPEG_PATH; }

// CI counts unless it is empty or "0", so even CI=false makes ffmpeg required; the other variable
// counts only when it is exactly "1".
bool ffmpegRequired() {
    const char* ci = std::getenv("CI");
    const char* required = std::getenv("LUMIVEX_REQUIRE_FFMPEG");
    return (ci != nullptr && *ci != '\0' && std::string(ci) != "0") ||
           (required != nullptr && std::string(required) == "1");
}

std::string ffmpegForTest() {
    const std::string ffmpeg = configuredFfmpeg();
    if (ffmpeg.empty()) {
        // In lambdas, so that the skip or the fatal failure is the current
        // test's and this function can still return.
        if (ffmpegRequired()) [] { FAIL() << "ffmpeg is required here (CI) but was not found at configure time"; }();
        else [] { GTEST_SKIP() << "ffmpeg not found at configure time"; }();
    }
    return ffmpeg;
}

}  // namespace lumivex::tool::test
