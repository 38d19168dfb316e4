#include "session/engine_turn.h"

#include "engine/process_state.h"
#include "session/log_capture.h"

namespace lumivex::tool {
namespace {

std::mutex gTurnLock;

// gProcessState is constant-initialised, so this copy holds its values at load.
const lumivex::ProcessState gAtLoad = lumivex::gProcessState;

}  // namespace

EngineTurn::EngineTurn() : lock_(gTurnLock) {
    lumivex::gProcessState = gAtLoad;
    takeEngineLog();  // lines of an earlier turn belong to no frame of this one
}

struct EngineCheckpoint::State {
    ItmContext context;
    lumivex::ProcessState process;
};

EngineCheckpoint::EngineCheckpoint(const EngineSession& session)
    : state_(std::make_unique<State>(State{session.context(), lumivex::gProcessState})) {}
EngineCheckpoint::~EngineCheckpoint() = default;
EngineCheckpoint::EngineCheckpoint(EngineCheckpoint&&) noexcept = default;
EngineCheckpoint& EngineCheckpoint::operator=(EngineCheckpoint&&) noexcept = default;

void EngineCheckpoint::restore(EngineSession& session) const {
    session.restoreContext(state_->context);
    lumivex::gProcessState = state_->process;
}

}  // namespace lumivex::tool
