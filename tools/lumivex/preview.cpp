/*
 * Makes all preview outputs for one picture from a single engine run. The histograms of the
 * primary and, if given, the secondary picture drive runPictureFrames; the resulting LUT and
 * headroom then feed the converted picture, the comparison, the cube text and the optional curve.
 * The report is printed after the commits, so its "wrote" lines name files already in place.
 */
#include "lumivex/preview.h"

#include <vector>

#include "lumivex/cube_file.h"
#include "lumivex/curve_plot.h"
#include "lumivex/histogram_from_image.h"
#include "lumivex/picture_frames.h"
#include "lumivex/png_io.h"
#include "lumivex/side_by_side.h"
#include "lumivex/staged_file.h"
#include "lumivex/tetrahedral.h"

namespace lumivex::tool {

// Fills in only the paths that are still empty. The suffix is appended and replaces no extension:
// prefix out/shot.v2 gives out/shot.v2.cube. curvePath gets no default, so a curve is drawn only
// on request.
void setDefaultOutputs(PreviewRequest& request, const std::filesystem::path& prefix) {
    const std::string p = prefix.string();
    if (request.previewPath.empty()) request.previewPath = p + ".preview.png";
    if (request.sideBySidePath.empty()) request.sideBySidePath = p + ".side-by-side.png";
    if (request.cubePath.empty()) request.cubePath = p + ".cube";
}

void runPreview(const PreviewRequest& request, std::FILE* report) {
    const Image picture = readPng(request.picture);
    const LumaHistogram primary = histogramFromImage(picture);
    // Without a secondary picture the primary histogram serves as both inputs.
    const LumaHistogram secondary = request.secondaryPicture
                                        ? histogramFromImage(readPng(*request.secondaryPicture))
                                        : primary;
    const PictureRun run = runPictureFrames(primary, secondary, request.settings, request.frames);
    const LutView lut = run.session->outputLut();
    const double headroom = run.session->context().headroom;

    const Image preview = applyLut(picture, lut);
    const Image comparison = sideBySide(sdrOnRaisedDisplay(picture, headroom), preview);

    // Every output is staged first and renamed into place only when all of
    // them have been written.
    std::vector<StagedFile> outputs;
    outputs.emplace_back(request.previewPath);
    // outputs.back() is asked for anew after each emplace_back, because growing the vector may
    // move its elements and leave an older reference dangling.
    writePng(preview, outputs.back().stream(), request.previewPath.string());
    outputs.emplace_back(request.sideBySidePath);
    writePng(comparison, outputs.back().stream(), request.sideBySidePath.string());
    outputs.emplace_back(request.cubePath);
    const std::string cube = cubeText(lut, request.picture.filename().string());
    std::fwrite(cube.data(), 1, cube.size(), outputs.back().stream());
    if (request.curvePath) {
        outputs.emplace_back(*request.curvePath);
        const std::string svg =
            curveSvg(neutralCurve(lut, headroom), headroom, "Tone response for " + request.picture.filename().string());
        std::fwrite(svg.data(), 1, svg.size(), outputs.back().stream());
    }
    for (StagedFile& file : outputs) file.close();
    for (StagedFile& file : outputs) file.commit();

    // Frames are numbered from 0, so a request for 10 frames reports frame 9.
    std::fprintf(report, "frame %d: %s\n", request.frames - 1, describeOutcome(run.last).c_str());
    if (!run.last.disagreement.empty()) std::fprintf(report, "note: %s\n", run.last.disagreement.c_str());
    std::fprintf(report, "wrote %s (16-bit, %ux%u)\n", request.previewPath.string().c_str(), preview.width,
                 preview.height);
    std::fprintf(report, "wrote %s (left: SDR on the raised display, right: LUT output)\n",
                 request.sideBySidePath.string().c_str());
    std::fprintf(report, "wrote %s\n", request.cubePath.string().c_str());
    if (request.curvePath) std::fprintf(report, "wrote %s\n", request.curvePath->string().c_str());
}

}  // namespace lumivex::tool
