#include "session/frame_listing.h"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "lut/lut_checksum.h"
#include "support/number_text.h"
#include "support/tool_error.h"

namespace lumivex::tool {

double meanCodeChange(LutView before, LutView after) {
    uint64_t sum = 0;
    for (size_t i = 0; i < kEntries; ++i) {
        sum += static_cast<uint64_t>(std::abs(static_cast<int64_t>(after[i].r) - static_cast<int64_t>(before[i].r)));
        sum += static_cast<uint64_t>(std::abs(static_cast<int64_t>(after[i].g) - static_cast<int64_t>(before[i].g)));
        sum += static_cast<uint64_t>(std::abs(static_cast<int64_t>(after[i].b) - static_cast<int64_t>(before[i].b)));
    }
    return static_cast<double>(sum) / static_cast<double>(3 * kEntries);
}

FrameListing::FrameListing(const EngineSession& session)
    : session_(session), previousChecksum_(lutChecksumHex(session.outputLut())) {
    std::copy(session.outputLut().begin(), session.outputLut().end(), previous_.begin());
}

FrameListingRow FrameListing::row(size_t frame, long line, int64_t time, const FrameOutcome& outcome) {
    FrameListingRow row;
    row.frame = frame;
    row.line = line;
    row.time = time;
    row.returnCode = outcome.returnCode;
    row.recalculated = outcome.recalculated;
    row.immediate = outcome.immediate;
    row.boostRatio = outcome.boostRatio;
    row.headroom = outcome.headroom;
    row.rampedMaxRatio = session_.rampedMaxRatio();
    row.lutChange = meanCodeChange(previous_, session_.outputLut());
    // An unchanged LUT keeps its checksum (most frames of a long run).
    row.checksum = row.lutChange == 0 ? previousChecksum_ : lutChecksumHex(session_.outputLut());
    previousChecksum_ = row.checksum;
    std::copy(session_.outputLut().begin(), session_.outputLut().end(), previous_.begin());
    return row;
}

void writeListingHeader(ListingFormat format, std::FILE* out, const std::string& outName) {
    if (format == ListingFormat::Csv)
        printChecked(out, outName, "frame,line,time,rc,recalculated,immediate,boostRatio,headroom,checksum,lutChange\n");
}

void writeListingLine(const FrameListingRow& row, ListingFormat format, std::FILE* out, const std::string& outName) {
    if (format == ListingFormat::Csv) {
        printChecked(out, outName, "%zu,%ld,%lld,%d,%d,%d,%s,%s,%s,%s\n", row.frame, row.line,
                     static_cast<long long>(row.time), row.returnCode, row.recalculated ? 1 : 0,
                     row.immediate ? 1 : 0, floatText(row.boostRatio).c_str(), floatText(row.headroom).c_str(),
                     row.checksum.c_str(), doubleText(row.lutChange).c_str());
    } else {
        nlohmann::ordered_json object;
        object["frame"] = row.frame;
        object["line"] = row.line;
        object["time"] = row.time;
        object["rc"] = row.returnCode;
        object["recalculated"] = row.recalculated;
        object["immediate"] = row.immediate;
        object["boostRatio"] = std::stod(floatText(row.boostRatio));
        object["headroom"] = std::stod(floatText(row.headroom));
        object["checksum"] = row.checksum;
        object["lutChange"] = row.lutChange;
        printChecked(out, outName, "%s\n", object.dump().c_str());
    }
}

}  // namespace lumivex::tool
