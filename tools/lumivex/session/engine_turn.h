// One engine run at a time in a process that serves many requests. The
// engine keeps a few values process-wide (the video ramp, the latest mode
// and gamut codes) and the tool's log seam keeps one list of lines, so a
// server that runs a fresh stream per request takes a turn: the lock, and
// the process-wide values put back as they were when the program started,
// so that every turn runs as a one-off command (preview, replay) does.
#pragma once

#include <memory>
#include <mutex>

#include "session/engine_session.h"

namespace lumivex::tool {

class EngineTurn {
public:
    EngineTurn();
    EngineTurn(const EngineTurn&) = delete;
    EngineTurn& operator=(const EngineTurn&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
};

// A stream's state between two frames: its context and the engine's
// process-wide values, so that a later turn can go on from there instead of
// running the frames before again. Taken and put back during a turn.
class EngineCheckpoint {
public:
    explicit EngineCheckpoint(const EngineSession& session);
    ~EngineCheckpoint();
    EngineCheckpoint(EngineCheckpoint&&) noexcept;
    EngineCheckpoint& operator=(EngineCheckpoint&&) noexcept;
    // Puts the context into `session` and the process-wide values back.
    void restore(EngineSession& session) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumivex::tool
