// The ramp of the video maximum ratio that all video streams share: it moves
// 1/30 of the way from its start toward the frame's maximum ratio per frame.
#pragma once

#include <cstdint>

namespace lumivex {

// videoMaxRatio (signed tenths) as a ratio: 30 gives 3.0, negatives stay negative.
float frameMaxRatio(int8_t videoMaxRatioTenths);

struct RampState {
    float start;   // the target the ramp last settled on
    float ramped;  // the ramped maximum ratio, the boost cap in video mode
};

struct RampStep {
    bool moved;      // the ramp moved this frame, which recalculates it
    RampState next;  // the ramp after this frame
};

// One frame's step toward target (1.0 or more). A step formed from an old
// start that carries the ramp past a target changed mid-ramp lands on it.
RampStep stepMaxRatioRamp(RampState ramp, float target);

}  // namespace lumivex
