// Takes a frame's histograms into the scratch histogram and caps the boost
// ratio from the metadata and, in camera preview, from the histograms.
#pragma once

#include <cstdint>

#include "lumivex.h"

namespace lumivex {

// Logistic cap driven by capLevel: 1.2 + 0.8 / (1 + e^(0.5 - 0.001 capLevel)).
float logisticCap(int16_t capLevel);

// The boost fields of a context as the caps read and lower them.
struct BoostFields {
    float ratio;  // boostRatio
    float gain;   // boostGain
};

// Which caps ran and the ratio each left, for the engine's report of a call.
struct CapTrace {
    bool logistic;        // scene byte 1: the logistic cap ran
    float afterLogistic;  // the ratio it left
    bool highlight;       // zoomed camera preview: the highlight cap ran
    bool align;           // other camera preview: the align cap ran
    float afterCamera;    // the ratio the one that ran left
};

// Acts only while the boost ratio is above kCurveGate; never raises it. Fills the
// scratch histogram with the secondary histogram when modeTag is camera
// preview, the primary one otherwise. The scratch histogram may overlap the
// metadata block.
// `trace`, when given, is filled (all false when no cap ran).
void ingestFrameStatistics(const FrameMetadata& meta, uint32_t modeTag, LumaHistogram& scratch,
                           BoostFields& boost, CapTrace* trace = nullptr);

}  // namespace lumivex
