// The engine's tuning numbers, each named once with why it has its value.
// The types are part of the value: the arithmetic that reads them is pinned
// bit for bit, so a float stays a float and a count stays an integer.
#pragma once

#include <cstdint>

namespace lumivex {

// The largest linear boost of the highlights: the panel's peak over SDR white.
inline constexpr float kMaxBoostRatio = 8.0f;

// The least a content cap (highlight, align, logistic) leaves: a capped frame
// still keeps a visible lift.
inline constexpr float kCapFloor = 1.2f;

// Boosts at or below this get the flat gain: the caps and the adaptive curve
// act only above it, where a curve has room to bend.
inline constexpr float kCurveGate = 1.5f;

// A zoomed camera preview never boosts above this: its highlights are
// magnified noise as often as they are light.
inline constexpr float kHighlightCapRatio = 2.5f;

// The zoom ratio (upper 16 bits of zoomWord) from which the highlight cap
// replaces the align cap.
inline constexpr uint32_t kHighlightCapZoom = 1000u;

// Frame status values the engine acts on.
inline constexpr int32_t kStatusNoBoost = 0;        // the boost is switched off
inline constexpr int32_t kStatusApplyAtOnce = 1;    // a new table shows at once
inline constexpr int32_t kStatusSteady = 3;         // below it, camera preview recalculates every frame
inline constexpr int32_t kStatusThermalEscape = 4;  // the device is shedding heat (logged)

// A pause this long between two frames (microseconds) is a new scene to the
// viewer: the new table shows at once instead of gliding in.
inline constexpr int64_t kPauseMicros = 501000;

}  // namespace lumivex
