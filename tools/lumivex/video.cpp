/*
 * Grades a clip frame by frame: the histogram of each decoded frame goes into metadata, the engine
 * session turns that into a LUT, and the same frame is written through it. Names and settings are
 * checked before the clip is opened. The session lives across the whole loop, so frames must run
 * in clip order. The video and the optional CSV listing are staged, and neither is committed until
 * both are complete.
 */
#include "lumivex/video.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "lumivex/engine_session.h"
#include "lumivex/histogram_from_image.h"
#include "lumivex/lut3d.h"
#include "lumivex/lut_checksum.h"
#include "lumivex/picture_frames.h"
#include "lumivex/progress.h"
#include "lumivex/replay.h"
#include "lumivex/staged_file.h"
#include "lumivex/tool_error.h"

namespace lumivex::tool {

FrameSettings defaultVideoSettings() {
    FrameSettings settings;
    settings.status = 3;
    return settings;
}

void runVideo(const VideoRequest& request, std::FILE* report, const std::string& reportName) {
    // libav's own messages would break the one-line reports; its errors come
    // back as return codes.
    av_log_set_level(AV_LOG_QUIET);
    // Without a CSV request an empty path stands in its place.
    refuseSharedOutputs({{"--out", request.output}, {"--csv", request.csv.value_or("")}});
    const std::string container = containerFor(request.output);
    if (container.empty()) throw ToolError("--out: " + request.output.string() + ": the file must end in .mp4, .mkv or .mov");
    if (request.codec == VideoCodec::Ffv1 && container != "matroska")
        throw ToolError("--out: " + request.output.string() + ": FFV1 goes into Matroska, a .mkv file");
    if (const auto fault = checkSettings(request.settings)) throw ToolError("--" + fault->field + ": " + fault->message);
    if (const auto warning = gamutWarning(request.settings)) warnOnce("gamut", *warning);
    // Computed once here, since the secondary picture is the same for every frame.
    const std::optional<LumaHistogram> secondary =
        request.secondaryPicture ? std::optional<LumaHistogram>(histogramOfPicture(*request.secondaryPicture))
                                 : std::nullopt;

    VideoReader reader(request.input);
    const uint32_t width = reader.width(), height = reader.height();
    StagedFile output(request.output);
    output.close();  // libavformat writes the temporary file by its name
    // The writer takes over the reader's time base, so that the loop can hand each pts on
    // unchanged.
    VideoWriter writer(output.temporary(), request.output.string(), container, request.codec, width, height,
                       reader.timeBaseNum(), reader.timeBaseDen(), reader.frameRate());
    std::optional<StagedFile> csv;
    if (request.csv) {
        csv.emplace(*request.csv);
        writeListingHeader(ListingFormat::Csv, csv->stream(), request.csv->string());
    }

    EngineSession session;
    // Holds the LUT from before the current frame; for frame 0 that is the session's LUT before
    // any run.
    LutCodes previous{};
    std::copy(session.outputLut().begin(), session.outputLut().end(), previous.begin());
    FrameCall call;
    call.brightnessRatio = request.settings.brightnessRatio;
    call.frameFlag = request.settings.frameFlag;
    std::vector<uint16_t> rgb, out;
    // An estimate of zero or less becomes 1; a negative one would otherwise turn into a huge
    // unsigned total.
    Progress progress("video", static_cast<uint64_t>(std::max<int64_t>(reader.frameCountEstimate(), 1)));
    int64_t micros = 0, pts = 0;
    size_t index = 0;
    // The index rises only after a frame is fully handled, so after the loop it is the number of
    // frames written.
    for (; reader.next(rgb, micros, pts); ++index) {
        LumaHistogram primary{};
        addRowToHistogram(primary, rgb.data(), width * height, 255);
        call.timeMicros = kFirstFrameTime + micros;
        // Without a secondary picture the frame's own histogram serves as both.
        call.metadata = buildMetadata(request.settings, primary, secondary.value_or(primary));
        const FrameOutcome outcome = session.run(call);
        if (outcome.returnCode != 0)
            throw ToolError("the engine rejected frame " + std::to_string(index) +
                            ": the ratio must not be zero and the flag must be 0 or 1");

        // Built after the run, so the frame is graded by the LUT its own histogram led to.
        const Lut3d table = Lut3d::fromCodes(session.outputLut());
        out.resize(rgb.size());
        LutApplier(table, Interpolation::Tetrahedral).applyRow(rgb.data(), 255, out.data(), width * height);
        writer.write(out, pts);

        if (csv) {
            ReplayRow row;
            row.frame = index;
            row.line = static_cast<long>(index + 1);
            row.time = call.timeMicros;
            row.returnCode = outcome.returnCode;
            row.recalculated = outcome.recalculated;
            row.immediate = outcome.immediate;
            row.boostRatio = outcome.boostRatio;
            row.headroom = outcome.headroom;
            row.lutChange = meanCodeChange(previous, session.outputLut());
            row.checksum = lutChecksumHex(session.outputLut());
            writeListingLine(row, ListingFormat::Csv, csv->stream(), request.csv->string());
        }
        // Must follow the listing, which compares against the old LUT; copied earlier, every
        // change would come out as zero.
        std::copy(session.outputLut().begin(), session.outputLut().end(), previous.begin());
        progress.advance();
    }
    // Checked before finish and commit, so a clip without frames never reaches the output name.
    if (index == 0) fail(request.input.string(), 0, "", "the clip has no frames");
    writer.finish();
    if (csv) csv->close();
    output.commit();
    if (csv) csv->commit();
    printChecked(report, reportName, "wrote %s (%zu frames, %ux%u)\n", request.output.string().c_str(), index, width,
                 height);
    if (request.csv) printChecked(report, reportName, "wrote %s\n", request.csv->string().c_str());
}

}  // namespace lumivex::tool
