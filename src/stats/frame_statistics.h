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

// Acts only while the boost ratio is above 1.5; never raises it. Fills the
// scratch histogram with the secondary histogram when modeTag is camera
// preview, the primary one otherwise. The scratch histogram may overlap the
// metadata block.
void ingestFrameStatistics(const FrameMetadata& meta, uint32_t modeTag, LumaHistogram& scratch,
                           BoostFields& boost);

}  // namespace lumivex
