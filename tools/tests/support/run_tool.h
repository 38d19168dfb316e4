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

// Runs `program` with `arguments` in `directory`, capturing both streams.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory);

// The lumivex program built with these tests.
ProgramRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& directory);

// The ffmpeg found at configure time ("" when none). With CI or
// LUMIVEX_REQUIRE_FFMPEG=1 set, a missing ffmpeg is a failure, not a skip.
std::string configuredFfmpeg();
bool ffmpegRequired();

}  // namespace lumivex::tool::test
