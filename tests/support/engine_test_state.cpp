#include "support/engine_test_state.h"

namespace lumivex::test {

void resetProcessState() {
    gRampStart = 1.5f;
    gRampedMaxRatio = 1.5f;
    gModeTag = LUMIVEX_MODE_VIDEO;
    gInGamut = LUMIVEX_GAMUT_BT709;
    gOutGamut = LUMIVEX_GAMUT_BT709;
    std::memset(gGridLuma, 0, sizeof gGridLuma);
    std::memset(gGridLinearLuma, 0, sizeof gGridLinearLuma);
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
    return s;
}

std::unique_ptr<ItmContext> makeContext(unsigned char fill) {
    auto ctx = std::make_unique<ItmContext>();
    std::memset(ctx.get(), fill, sizeof(ItmContext));
    return ctx;
}

}  // namespace lumivex::test
