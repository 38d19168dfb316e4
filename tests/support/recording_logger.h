// Records every line the engine writes to the Android log.
#pragma once

#include <string>
#include <vector>

namespace lumivex::test {

struct LogLine {
    int priority;
    std::string tag;
    std::string text;  // fully formatted
    bool operator==(const LogLine&) const = default;
};

std::vector<LogLine>& recordedLog();
void clearRecordedLog();

}  // namespace lumivex::test
