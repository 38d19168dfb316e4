// The one lock every entry point holds for its whole call. The engine keeps a
// few values process-wide (mode tag, gamut codes, the video ramp, the grid
// luma tables), so calls from any number of threads are run one at a time and
// give the results of some serial order of the same calls.
#pragma once

namespace lumivex {

// Takes the process-wide call lock for the lifetime of the object.
class CallLock {
public:
    CallLock();
    ~CallLock();
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;
};

}  // namespace lumivex
