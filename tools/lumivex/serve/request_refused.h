// A request the explore server refuses as the page's own fault, answered
// with HTTP 400 and the message: a parameter that is unknown, given twice,
// malformed or out of range, a source or frame that does not exist, or an
// upload it does not take. Not a ToolError, which is the files' fault (422),
// so that no handler of those turns it into one.
#pragma once

#include <string>

namespace lumivex::tool {

struct RequestRefused {
    std::string message;  // one line for the page
};

}  // namespace lumivex::tool
