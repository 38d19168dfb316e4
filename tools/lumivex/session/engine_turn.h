// One engine run at a time in a process that serves many requests. The
// engine keeps a few values process-wide (the video ramp, the latest mode
// and gamut codes) and the tool's log seam keeps one list of lines, so a
// server that runs a fresh stream per request takes a turn: the lock, and
// the process-wide values put back as they were when the program started,
// so that every turn runs as a one-off command (preview, replay) does.
#pragma once

#include <mutex>

namespace lumivex::tool {

class EngineTurn {
public:
    EngineTurn();
    EngineTurn(const EngineTurn&) = delete;
    EngineTurn& operator=(const EngineTurn&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace lumivex::tool
