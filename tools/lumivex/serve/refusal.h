// A request the explore server refuses: the HTTP status of its answer and
// one line saying why. By its header, before any body is read
// (request_admission: 403, 411, 413, 415 or 400), or by what it asks,
// thrown by the handlers with kBadRequest: a parameter that is unknown,
// given twice, malformed or out of range, a source or frame that does not
// exist, an upload it does not take. Not a ToolError, which is the files'
// fault (422), so that no handler of those turns it into one.
#pragma once

#include <string>

namespace lumivex::tool {

struct Refusal {
    int status;
    std::string reason;  // one line
};

// The status of a request refused for what it asks.
inline constexpr int kBadRequest = 400;

}  // namespace lumivex::tool
