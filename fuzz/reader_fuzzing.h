// What the libFuzzer targets of the tool's file readers share. A reader may
// refuse an input only with a ToolError whose message is fit for a terminal:
// at most kMaxMessageBytes long and without control bytes (the tool prints it
// as one line). Warnings are held to the same. Any other exception, or a
// message or warning that breaks these rules, aborts, so libFuzzer keeps the
// input; AddressSanitizer and UndefinedBehaviorSanitizer catch the rest.
// With LUMIVEX_FUZZ_MESSAGES set, every message and warning is printed (their
// first 200 bytes, control bytes as \xNN).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace lumivex::fuzz {

// Longest message or warning a reader may give, in bytes: enough for a file
// name, a line, a field and a sentence with a short quote of the input.
inline constexpr size_t kMaxMessageBytes = 1024;

// Runs `read` on one input; `target` names the fuzz target in reports.
void readInput(const char* target, const std::function<void()>& read);

// A folder of this process's own (under $TMPDIR, else /tmp), made on first
// use and removed with everything in it when the process exits normally.
const std::filesystem::path& privateFolder();

// Replaces the file `name` in privateFolder() with the input; its path.
std::filesystem::path writeInputFile(const std::string& name, const uint8_t* data, size_t size);

}  // namespace lumivex::fuzz
