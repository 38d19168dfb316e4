// Link seam: this definition of wallClockMicros takes the place of the real clock.
#include "support/scripted_clock.h"

#include "platform/wall_clock.h"

namespace lumivex::test {
namespace {
int64_t gNow = 0;
int64_t gStep = 0;
int64_t gReads = 0;
}  // namespace

void setClock(int64_t nowMicros, int64_t stepMicros) {
    gNow = nowMicros;
    gStep = stepMicros;
    gReads = 0;
}

int64_t clockReads() { return gReads; }

}  // namespace lumivex::test

namespace lumivex {

int64_t wallClockMicros() {
    const int64_t now = test::gNow;
    test::gNow = static_cast<int64_t>(static_cast<uint64_t>(now) + static_cast<uint64_t>(test::gStep));
    ++test::gReads;
    return now;
}

}  // namespace lumivex
