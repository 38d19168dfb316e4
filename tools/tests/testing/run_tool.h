// Runs the lumivex program (and ffmpeg) from tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivex::tool::test {

struct ProgramRun {
    int exitCode = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` in `directory`, capturing both streams;
// with `stdoutPath` set, standard output goes to that file instead (and
// `out` stays empty).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory, const std::string& stdoutPath = "");

// The lumivex program started in `directory` without waiting for it; its
// output streams go to files in `capture`.
struct StartedTool {
    int pid = -1;
    std::filesystem::path capture;
};
StartedTool startTool(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                      const std::filesystem::path& capture);
// Waits for it: the exit status, or 128 + the signal that ended it.
ProgramRun waitForTool(const StartedTool& tool);

// Runs the lumivex program like runTool, its files limited to `maxFileBytes`
// bytes (RLIMIT_FSIZE, which binds root too) and SIGXFSZ at its default, as
// after `ulimit -f` in a shell: the tool ignores it, so that a write past the
// limit fails with EFBIG the way a write to a full disk fails with ENOSPC (a
// tool that does not is ended by the signal, exit code -1). The captured
// streams are files too: keep the limit above a few kilobytes so that the
// tool's message fits.
ProgramRun runToolWithFileSizeLimit(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                                    uint64_t maxFileBytes);

// Runs the lumivex program like runTool with its standard output closed
// (descriptor 1 not open at all).
ProgramRun runToolWithStdoutClosed(const std::vector<std::string>& arguments, const std::filesystem::path& directory);

// The lumivex program started on a new pseudo-terminal: standard input,
// output and error are the terminal, except that with `stdoutToFile` or
// `stderrToFile` that stream goes to a file in `capture` ("stdout",
// "stderr") instead.
struct TerminalTool {
    int pid = -1;
    int terminal = -1;  // the terminal's master side
    std::filesystem::path capture;
};
TerminalTool startToolOnTerminal(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                                 const std::filesystem::path& capture, bool stdoutToFile, bool stderrToFile);
// Reads everything the program writes to the terminal until it has exited
// and waits for it; `out` holds what the terminal showed, `err` the file of
// the redirected stream, if any.
ProgramRun waitForToolOnTerminal(TerminalTool& tool);

// The lumivex program built with these tests.
ProgramRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                   const std::string& stdoutPath = "");

// A program found at configure time ("" when none): ociobakelut.
std::string configuredOcioBakeLut();

// The ffmpeg found at configure time ("" when none). With CI or
// LUMIVEX_REQUIRE_FFMPEG=1 set, a missing ffmpeg is a failure, not a skip.
std::string configuredFfmpeg();
bool ffmpegRequired();

// The configured ffmpeg for a test that needs it. Without one the test is
// skipped, or failed where ffmpeg is required, and "" is returned: the
// caller (a test body or SetUp) returns at once.
std::string ffmpegForTest();

}  // namespace lumivex::tool::test
