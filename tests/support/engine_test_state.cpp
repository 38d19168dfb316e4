#include "support/engine_test_state.h"

namespace lumivex::test {

namespace {

// Taken before main: the process-wide values are constant-initialised, so this
// is what the library itself holds at load, not a copy written out here.
const ProcessStateSnapshot kLoadTimeState = ProcessStateSnapshot::take();

}  // namespace

void resetProcessState() { std::memcpy(&gProcessState, &kLoadTimeState.state, sizeof gProcessState); }

ProcessStateSnapshot ProcessStateSnapshot::take() {
    ProcessStateSnapshot s;
    std::memcpy(&s.state, &gProcessState, sizeof s.state);
    return s;
}

std::unique_ptr<ItmContext> makeContext(unsigned char fill) {
    auto ctx = std::make_unique<ItmContext>();
    std::memset(ctx.get(), fill, sizeof(ItmContext));
    return ctx;
}

}  // namespace lumivex::test
