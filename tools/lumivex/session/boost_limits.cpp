#include "session/boost_limits.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/metadata_fields.h"
#include "stats/frame_statistics.h"

namespace lumivex::tool {
namespace {

constexpr float kCurveGate = 1.5f;  // the caps act only above this boost
constexpr uint32_t kHighlightCapZoom = 1000;

// The number a trace line "PREFIX%f" carries, if the frame logged one.
std::optional<float> loggedValue(const FrameOutcome& outcome, const char* format) {
    for (const EngineLogLine& line : outcome.log) {
        float value = 0;
        if (std::sscanf(line.text.c_str(), format, &value) == 1) return value;
    }
    return std::nullopt;
}

}  // namespace

std::vector<BoostLimit> boostLimitsOf(const FrameMetadata& metadata, const FrameOutcome& outcome,
                                      const EngineSession& session) {
    std::vector<BoostLimit> limits;
    if (outcome.returnCode != 0 || !outcome.recalculated) return limits;
    const uint32_t tag = lumivex::modeTagOf(metadata);
    float boost = std::min(session.context().headroom, 8.0f);
    if (outcome.frameStatus == 0) {
        limits.push_back({"status 0", 1.0f});
        return limits;
    }
    if (tag == LUMIVEX_MODE_VIDEO && loggedValue(outcome, "===== metadata Max ratio: %f") &&
        boost > session.rampedMaxRatio()) {
        boost = session.rampedMaxRatio();
        limits.push_back({"video ramp", boost});
    }
    if (boost > kCurveGate) {
        if (lumivex::sceneByteOf(lumivex::sceneWordOf(metadata)) == 1) {
            const float cap = lumivex::logisticCap(lumivex::capLevelOf(metadata));
            if (cap < boost) {
                boost = cap;
                limits.push_back({"logistic", cap});
            }
        }
        if (tag == LUMIVEX_MODE_CAMERA_PREVIEW) {
            const float after = session.context().boostRatio;
            if (lumivex::zoomWordOf(metadata) >> 16 >= kHighlightCapZoom) {
                if (after < boost) {
                    limits.push_back({"highlight", after});
                    return limits;
                }
            } else {
                // The trace gives the estimate, which the cap clamps to
                // 1.2..8; without it the histograms gave the degenerate 1.
                const auto estimate = loggedValue(outcome, "=== align err: %f");
                const float cap = estimate ? std::clamp(*estimate, 1.2f, 8.0f) : 1.0f;
                if (cap < boost) {
                    boost = cap;
                    limits.push_back({"align", cap});
                }
            }
        }
    }
    const float final = session.context().boostRatio;
    if (final < boost) limits.push_back({"content", final});
    return limits;
}

}  // namespace lumivex::tool
