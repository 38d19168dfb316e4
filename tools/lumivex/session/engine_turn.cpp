#include "session/engine_turn.h"

#include "engine/process_state.h"
#include "session/engine_log.h"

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

}  // namespace lumivex::tool
