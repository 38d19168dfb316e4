// The engine's log, caught by the tool's own __android_log_print (a link seam
// in place of liblog): every line is kept until taken, and echoed to a stream
// when one is set.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace lumivex::tool {

struct EngineLogLine {
    int priority;
    std::string tag;
    std::string text;  // fully formatted
};

// Lines logged since the last call, oldest first.
std::vector<EngineLogLine> takeEngineLog();

// Echo every line as "D Lumivex: text" to `stream`; nullptr drops them.
void echoEngineLog(std::FILE* stream);

// "D Lumivex: text", with the letter of the priority (V, D, I, W, E, F).
std::string formatLogLine(const EngineLogLine& line);

}  // namespace lumivex::tool
