// Failures the tool reports to its user as one line: the message names the
// file, the line and the field that are wrong. Warnings, each given once.
// Writes that are checked.
#pragma once

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace lumivex::tool {

class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "FILE: WHAT", "FILE:LINE: WHAT" or "FILE:LINE: field 'FIELD': WHAT".
// A line of 0 and an empty field are left out.
std::string locate(const std::string& file, long line, const std::string& field,
                   const std::string& what);

[[noreturn]] void fail(const std::string& file, long line, const std::string& field,
                       const std::string& what);

// Gives the warning `text` the first time `key` is warned about in this run:
// by default as the line "lumivex: warning: TEXT" on standard error. Any
// thread may warn (one at a time; a sink must not warn itself).
void warnOnce(const std::string& key, const std::string& text);
// Where warnings go from now on (nullptr: back to standard error); the
// keys already warned about are forgotten. Returns the previous sink.
using WarningSink = std::function<void(const std::string&)>;
WarningSink setWarningSink(WarningSink sink);

// Writes all `size` bytes to `stream` and throws ToolError "NAME: cannot
// write: REASON" when the stream takes fewer.
void writeAll(std::FILE* stream, const char* data, size_t size, const std::string& name);
void writeAll(std::FILE* stream, const std::string& text, const std::string& name);
// printf to `stream`, checked the same way.
[[gnu::format(printf, 3, 4)]] void printChecked(std::FILE* stream, const std::string& name, const char* format, ...);
// Flushes `stream`; throws ToolError as above when it or an earlier write failed.
void flushChecked(std::FILE* stream, const std::string& name);

}  // namespace lumivex::tool
