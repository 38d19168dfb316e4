// The paths through initItm and inverseToneMapping, each as a short run of
// calls from a fresh process state that ends by checking it went where it
// was meant to (with the witness logger and the records). The no-heap test
// counts allocations around every call of every path; the stack probe runs
// every call on a painted stack.
#pragma once

#include <cstdint>
#include <span>

#include "lumivex.h"

namespace lumivex::test {

// Makes the engine calls of a path; an implementation wraps each call.
class EngineCalls {
public:
    virtual int32_t init(ItmContext* context, int32_t initParam) = 0;
    virtual int32_t frame(ItmContext* context, const FrameMetadata* metadata, uint32_t frameFlag,
                          float brightnessRatio) = 0;

protected:
    ~EngineCalls() = default;
};

struct EnginePath {
    const char* name;
    // Runs the path on a context of the caller's (any bytes); returns null
    // when every call did what the path expects, else what went wrong.
    const char* (*run)(EngineCalls& calls, ItmContext& context);
};

// Needs support/witness_logger.cpp and the scripted clock (platform/scripted_clock.cpp) linked.
std::span<const EnginePath> enginePaths();

}  // namespace lumivex::test
