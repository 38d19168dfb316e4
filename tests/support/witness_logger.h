// A logger for the robustness checks: it formats every line into a stack
// buffer as liblog does and remembers which formats were logged, without
// touching the heap, so the lines can witness which path a call took.
#pragma once

namespace lumivex::test {

void clearWitnessLog();

// True when a line with exactly this format string was logged since the last
// clearWitnessLog().
bool witnessLogged(const char* format);

// Lines logged since the last clearWitnessLog() (formats past the first 256
// are counted but not remembered).
int witnessLineCount();

}  // namespace lumivex::test
