#include "engine/max_ratio_ramp.h"

#include <cmath>

namespace lumivex {
namespace {

constexpr double kRampSettled = 0.01;
constexpr float kRampStep = 0.033333335f;  // single value nearest 1/30

}  // namespace

float frameMaxRatio(int8_t videoMaxRatioTenths) {
    return static_cast<float>(static_cast<double>(static_cast<float>(videoMaxRatioTenths)) * 0.1);
}

RampStep stepMaxRatioRamp(RampState ramp, float target) {
    if (!(static_cast<double>(std::fabs(ramp.ramped - target)) > kRampSettled)) {
        return {false, {target, ramp.ramped}};
    }
    const float distance = target - ramp.start;
    float ramped = std::fma(distance, kRampStep, ramp.ramped);
    // Without this the ramp would run away without bound once past such a target.
    const float overshoot = ramped - target;
    const bool passed = distance != 0.0f && overshoot != 0.0f && ((distance > 0.0f) == (overshoot > 0.0f));
    if (passed && static_cast<double>(std::fabs(overshoot)) > kRampSettled) ramped = target;
    return {true, {ramp.start, ramped}};
}

}  // namespace lumivex
