// A wall clock that tests script: each read returns the current time and then
// advances it by the step.
#pragma once

#include <cstdint>

namespace lumivex::test {

void setClock(int64_t nowMicros, int64_t stepMicros = 0);
int64_t clockReads();

}  // namespace lumivex::test
