// The frame listing of replay and video: one row per engine call, what the
// frame did and what it did to outputLut, as a CSV line (with a header) or a
// JSON object a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cube/lut_table.h"
#include "session/engine_session.h"

namespace lumivex::tool {

enum class ListingFormat { Csv, JsonLines };

// What one frame did, as listed.
struct FrameListingRow {
    size_t frame = 0;
    long line = 0;
    int64_t time = 0;
    int returnCode = 0;
    bool recalculated = false;
    bool immediate = false;
    float boostRatio = 0;
    float headroom = 0;
    float rampedMaxRatio = 0;  // the engine's video maximum-ratio ramp after the frame
    bool rampApplies = false;  // video mode with a maximum ratio of 1.0 or more: the ramp caps the boost
    float brightnessRatio = 0; // the display's brightness ratio given with the frame
    double lutChange = 0;      // mean absolute change of outputLut's codes in this frame
    std::string checksum;      // lutChecksumHex of outputLut after the frame
};

// The mean absolute difference of two LUTs' codes (4913 x 3 of them).
double meanCodeChange(LutView before, LutView after);

// Follows one session's outputLut from call to call and makes the row of
// each frame. The session must outlive it.
class FrameListing {
public:
    explicit FrameListing(const EngineSession& session);

    // The row of the call just run on the session, whose outcome is given.
    FrameListingRow row(size_t frame, long line, const FrameCall& call, const FrameOutcome& outcome);

private:
    const EngineSession& session_;
    LutCodes previous_{};           // outputLut before the call
    std::string previousChecksum_;  // its checksum
};

// The listing's header (CSV only) and one line of it; write errors throw
// ToolError naming `outName`.
void writeListingHeader(ListingFormat format, std::FILE* out, const std::string& outName);
void writeListingLine(const FrameListingRow& row, ListingFormat format, std::FILE* out, const std::string& outName);

}  // namespace lumivex::tool
