// Log sink for the benchmarks: filtered out as a device drops debug lines, or
// fully formatted as when tracing is on.
#pragma once

namespace lumivex::bench {

void setLogFormatting(bool on);

}  // namespace lumivex::bench
