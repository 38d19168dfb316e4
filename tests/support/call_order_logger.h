// A log seam for calls made from several threads: each line is recorded with
// the stream its calling thread announced, in the order the engine wrote it.
// The first line of every call is written under the engine's call lock, so the
// sequence of those lines is the order in which the lock was taken.
#pragma once

#include <string>
#include <vector>

namespace lumivex::test {

struct StreamLine {
    int stream;        // what the calling thread passed to setCallingStream
    int priority;
    std::string text;  // fully formatted
    bool operator==(const StreamLine&) const = default;
};

// Names the stream of every line the calling thread logs from now on.
void setCallingStream(int stream);

// The lines so far. Read and clear only while no engine call runs.
const std::vector<StreamLine>& streamLog();
void clearStreamLog();

}  // namespace lumivex::test
