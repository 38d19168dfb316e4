// Runs the lumivex program (and ffmpeg) from tests.
#pragma once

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

// The lumivex program built with these tests.
ProgramRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                   const std::string& stdoutPath = "");

// A program found at configure time ("" when none): ociobakelut.
std::string configuredOcioBakeLut();

// The ffmpeg found at configure time ("" when none). With CI or
// LUMIVEX_REQUIRE_FFMPEG=1 set, a missing ffmpeg is a failure, not a skip.
std::string configuredFfmpeg();
bool ffmpegRequired();

}  // namespace lumivex::tool::test
