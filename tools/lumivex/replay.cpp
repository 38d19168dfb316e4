/*
 * Replays recorded frames in order through one EngineSession and writes a listing line for each,
 * as CSV or JSON. The checksum and any requested cube file are taken from the session's output LUT
 * right after the frame has run, before the next run. Cube files are staged during the loop and
 * committed after it. The helpers parse frame lists strictly and print floats in their shortest
 * form.
 */
#include "lumivex/replay.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "lumivex/cube_file.h"
#include "lumivex/lut_checksum.h"
#include "lumivex/staged_file.h"
#include "lumivex/tool_error.h"

namespace lumivex::tool {
namespace {

size_t parseIndex(const std::string& text) {
    size_t value = 0;
    const char* end = text.data() + text.size();
    // For an unsigned type from_chars takes digits only, with no sign or leading space. It stops
    // at the first other character, so "12x" is caught by ptr != end, and a number too big for
    // size_t by ec.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw std::invalid_argument("'" + text + "' is not a frame index");
    return value;
}

// The shortest text that reads back as the same float.
std::string floatText(float value) {
    char buffer[32];
    // to_chars writes no terminating zero, so the end of the text is taken from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::set<size_t> parseFrameList(const std::string& text) {
    std::set<size_t> frames;
    size_t start = 0;
    // start may equal the size: empty text and a trailing comma, as in "1,", thus still yield an
    // empty item, which parseIndex rejects.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t dash = item.find('-');
        if (dash == std::string::npos) {
            frames.insert(parseIndex(item));
        } else {
            const size_t first = parseIndex(item.substr(0, dash));
            const size_t last = parseIndex(item.substr(dash + 1));
            if (last < first) throw std::invalid_argument("range '" + item + "' runs backwards");
            // The backwards test comes first so that this unsigned difference cannot wrap.
            // 0-1000000 still passes and adds 1000001 indices.
            if (last - first > 1000000) throw std::invalid_argument("range '" + item + "' is too long");
            for (size_t k = first; k <= last; ++k) frames.insert(k);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return frames;
}

std::filesystem::path lutFilePath(const std::filesystem::path& directory, size_t index) {
    char name[40];
    // Index 42 gives frame-000042.cube, so names sort in frame order up to 999999. Larger indices
    // print more digits, and even 20 of them fit the buffer.
    std::snprintf(name, sizeof name, "frame-%06zu.cube", index);
    return directory / name;
}

void runReplay(const std::vector<ReplayFrame>& frames, const ReplayOptions& options, std::FILE* out,
               std::FILE* notes) {
    // The set is sorted, so its last element is the greatest index and testing it covers the
    // others. This happens before anything is printed or run.
    if (!options.lutFrames.empty() && *options.lutFrames.rbegin() >= frames.size())
        throw ToolError("--lut-frames: frame " + std::to_string(*options.lutFrames.rbegin()) +
                        " is beyond the last frame " + std::to_string(frames.size() - 1));

    if (options.format == ListingFormat::Csv)
        std::fprintf(out, "frame,line,time,rc,recalculated,immediate,boostRatio,headroom,checksum\n");
    std::vector<StagedFile> luts;
    // One session serves the whole loop, so frames must run in their recorded order.
    EngineSession session;
    for (size_t index = 0; index < frames.size(); ++index) {
        const ReplayFrame& frame = frames[index];
        const FrameOutcome outcome = session.run(frame.call);
        const std::string checksum = lutChecksumHex(session.outputLut());
        if (options.format == ListingFormat::Csv) {
            std::fprintf(out, "%zu,%ld,%lld,%d,%d,%d,%s,%s,%s\n", index, frame.line,
                         static_cast<long long>(frame.call.timeMicros), outcome.returnCode,
                         outcome.recalculated ? 1 : 0, outcome.immediate ? 1 : 0,
                         floatText(outcome.boostRatio).c_str(), floatText(outcome.headroom).c_str(),
                         checksum.c_str());
        } else {
            nlohmann::ordered_json row;
            row["frame"] = index;
            row["line"] = frame.line;
            row["time"] = frame.call.timeMicros;
            row["rc"] = outcome.returnCode;
            row["recalculated"] = outcome.recalculated;
            row["immediate"] = outcome.immediate;
            // Goes through the short text because the JSON number is a double: a float 0.1 would
            // otherwise be listed as 0.10000000149011612.
            row["boostRatio"] = std::stod(floatText(outcome.boostRatio));
            row["headroom"] = std::stod(floatText(outcome.headroom));
            row["checksum"] = checksum;
            std::fprintf(out, "%s\n", row.dump().c_str());
        }
        // Hands each line on before the next frame runs, so a later exception does not hold back
        // the listing so far.
        std::fflush(out);
        if (!outcome.disagreement.empty() && notes != nullptr)
            std::fprintf(notes, "lumivex: frame %zu (line %ld): %s\n", index, frame.line,
                         outcome.disagreement.c_str());
        if (options.lutFrames.count(index) != 0) {
            StagedFile& file = luts.emplace_back(lutFilePath(options.lutDirectory, index));
            const std::string text = cubeText(session.outputLut(), "frame " + std::to_string(index));
            std::fwrite(text.data(), 1, text.size(), file.stream());
            file.close();
        }
    }
    // Reached only when the loop has ended normally; an exception in any frame leaves before the
    // first commit.
    for (StagedFile& file : luts) file.commit();
}

}  // namespace lumivex::tool
