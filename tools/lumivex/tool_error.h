// Failures the tool reports to its user as one line: the message names the
// file, the line and the field that are wrong.
#pragma once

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

}  // namespace lumivex::tool
