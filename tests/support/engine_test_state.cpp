#include "support/engine_test_state.h"

namespace lumivex::test {

namespace {

// Taken before main: the process-wide values are constant-initialised, so this
// is what the library itself holds at load, not a copy written out here.
const ProcessStateSnapshot kLoadTimeState = ProcessStateSnapshot::take();

}  // namespace

void resetProcessState() {
    const ProcessStateSnapshot& s = kLoadTimeState;
    gRampStart = s.rampStart;
    gRampedMaxRatio = s.rampedMaxRatio;
    gModeTag = s.modeTag;
    gInGamut = s.inGamut;
    gOutGamut = s.outGamut;
    std::memcpy(gGridLuma, s.gridLuma, sizeof gGridLuma);
    std::memcpy(gGridLinearLuma, s.gridLinearLuma, sizeof gGridLinearLuma);
    std::memcpy(gGridLumaBin, s.gridLumaBin, sizeof gGridLumaBin);
}

ProcessStateSnapshot ProcessStateSnapshot::take() {
    ProcessStateSnapshot s;
    std::memset(&s, 0, sizeof s);
    s.rampStart = gRampStart;
    s.rampedMaxRatio = gRampedMaxRatio;
    s.modeTag = gModeTag;
    s.inGamut = gInGamut;
    s.outGamut = gOutGamut;
    std::memcpy(s.gridLuma, gGridLuma, sizeof gGridLuma);
    std::memcpy(s.gridLinearLuma, gGridLinearLuma, sizeof gGridLinearLuma);
    std::memcpy(s.gridLumaBin, gGridLumaBin, sizeof gGridLumaBin);
    return s;
}

std::unique_ptr<ItmContext> makeContext(unsigned char fill) {
    auto ctx = std::make_unique<ItmContext>();
    std::memset(ctx.get(), fill, sizeof(ItmContext));
    return ctx;
}

}  // namespace lumivex::test
