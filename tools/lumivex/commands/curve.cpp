#include "commands/curve.h"

#include <filesystem>
#include <optional>

#include "cube/cube_file.h"
#include "plot/curve_plot.h"
#include "session/histogram_from_image.h"
#include "session/picture_frames.h"
#include "support/staged_file.h"
#include "support/tool_error.h"

namespace lumivex::tool {

void runCurve(const CurveRequest& request, std::FILE* report, const std::string& reportName) {
    namespace fs = std::filesystem;
    refuseOverwrites({{"the picture", request.picture}, {"--secondary", request.secondary}, {"--cube", request.cube}},
                     {{"--output", request.output}});
    requireExtension("--output", request.output, ".svg", "SVG");
    std::optional<StagedFile> file;
    if (!request.cube.empty()) {
        if (!request.picture.empty()) throw ToolError("curve: give a picture or --cube, not both");
        if (!request.headroom) throw ToolError("curve: --cube needs --headroom (the headroom the LUT was built for)");
        const Lut3d lut = lutFromCube(readCubeFile(request.cube));
        const std::string svg = curveSvg(neutralCurve(lut, *request.headroom), *request.headroom,
                                         "Tone response of " + fs::path(request.cube).filename().string());
        file.emplace(request.output);
        file->write(svg);
    } else {
        if (request.picture.empty()) throw ToolError("curve: give a picture or --cube");
        if (const auto warning = gamutWarning(request.settings)) warnOnce("gamut", *warning);
        const LumaHistogram primary = histogramOfPicture(request.picture);
        const LumaHistogram secondary = request.secondary.empty() ? primary : histogramOfPicture(request.secondary);
        const PictureRun run = runPictureFrames(primary, secondary, request.settings, request.frames);
        const double headroom = request.headroom.value_or(run.session->context().headroom);
        const std::string svg = curveSvg(neutralCurve(run.session->outputLut(), headroom), headroom,
                                         "Tone response for " + fs::path(request.picture).filename().string());
        file.emplace(request.output);
        file->write(svg);
        printChecked(report, reportName, "frame %d: %s\n", request.frames - 1, describeOutcome(run.last).c_str());
    }
    printChecked(report, reportName, "wrote %s\n", printable(request.output).c_str());
    commitAll({&*file}, report, reportName);
}

}  // namespace lumivex::tool
