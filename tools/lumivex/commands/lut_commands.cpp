#include "commands/lut_commands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cube/cube_file.h"
#include "media/background_png_writer.h"
#include "media/picture_reader.h"
#include "media/png_io.h"
#include "support/progress.h"
#include "support/staged_file.h"
#include "support/tool_error.h"

namespace lumivex::tool {

void applyCubeFile(const std::filesystem::path& cube, const std::filesystem::path& picture,
                   const std::filesystem::path& output, Interpolation how, std::FILE* report,
                   const std::string& reportName) {
    refuseOverwrites({{"the .cube file", cube}, {"the picture", picture}}, {{"--output", output}});
    const CubeTransform chain = transformFromCube(readCubeFile(cube));
    const LutApplier applier(chain, how);
    const std::unique_ptr<PictureReader> reader = openPicture(picture);
    StagedFile file(output);
    BackgroundPngWriter png(file.stream(), output.string(), reader->width(), reader->height(), true);
    std::vector<uint16_t> in(static_cast<size_t>(reader->width()) * 3);
    Progress progress("apply", reader->height());
    for (uint32_t y = 0; y < reader->height(); ++y) {
        reader->readRow(in.data());
        applier.applyRow(in.data(), reader->maxValue(), png.nextRow(), reader->width());
        png.submit();
        progress.advance();
    }
    png.finish();
    file.close();
    printChecked(report, reportName, "wrote %s\n", printable(output.string()).c_str());
    commitAll({&file}, report, reportName);
}

LutDifference compareLuts(const Lut3d& a, const Lut3d& b) {
    LutDifference d;
    std::array<double, 3> sum{};
    const auto add = [&](const std::array<double, 3>& va, double scaleA, const std::array<double, 3>& vb, double scaleB) {
        for (size_t k = 0; k < 3; ++k) {
            const double diff = std::fabs(va[k] / scaleA - vb[k] / scaleB) * kMaxCode;
            d.largest[k] = std::max(d.largest[k], diff);
            sum[k] += diff;
        }
        ++d.points;
    };
    if (a.size == b.size && a.domainMin == b.domainMin && a.domainMax == b.domainMax) {
        for (size_t i = 0; i < a.values.size(); ++i) add(a.values[i], a.scale, b.values[i], b.scale);
    } else {
        d.interpolated = true;
        d.onSecondGrid = b.size > a.size;
        const Lut3d& grid = d.onSecondGrid ? b : a;
        const Lut3d& other = d.onSecondGrid ? a : b;
        for (int ib = 0; ib < grid.size; ++ib)
            for (int ig = 0; ig < grid.size; ++ig)
                for (int ir = 0; ir < grid.size; ++ir) {
                    const int index[3] = {ir, ig, ib};
                    double input[3];
                    for (size_t k = 0; k < 3; ++k)
                        input[k] = grid.domainMin[k] + (grid.domainMax[k] - grid.domainMin[k]) * index[k] / (grid.size - 1);
                    const auto& onGrid = grid.values[grid.index(ir, ig, ib)];
                    const auto sampled = other.sample(input[0], input[1], input[2], Interpolation::Tetrahedral);
                    if (d.onSecondGrid)
                        add(sampled, other.scale, onGrid, grid.scale);
                    else
                        add(onGrid, grid.scale, sampled, other.scale);
                }
    }
    for (size_t k = 0; k < 3; ++k) d.mean[k] = d.points ? sum[k] / static_cast<double>(d.points) : 0.0;
    return d;
}

LutDifference compareCubes(const CubeTransform& a, const CubeTransform& b) {
    const auto plain = [](const CubeTransform& t) { return t.cube && !t.shaper && !t.inVideoRange && !t.outVideoRange; };
    if (plain(a) && plain(b)) return compareLuts(*a.cube, *b.cube);
    // Either file is more than a 3D table: both chains at the points of one
    // grid over 0..1, at least as fine as either 3D table.
    const int points = std::max({kGrid, a.cube ? a.cube->size : 0, b.cube ? b.cube->size : 0});
    LutDifference d;
    d.wholeChains = true;
    std::array<double, 3> sum{};
    for (int ib = 0; ib < points; ++ib)
        for (int ig = 0; ig < points; ++ig)
            for (int ir = 0; ir < points; ++ir) {
                const double r = ir / (points - 1.0), g = ig / (points - 1.0), bl = ib / (points - 1.0);
                const auto va = a.apply(r, g, bl, Interpolation::Tetrahedral, 10, 10);
                const auto vb = b.apply(r, g, bl, Interpolation::Tetrahedral, 10, 10);
                for (size_t k = 0; k < 3; ++k) {
                    const double diff = std::fabs(va[k] - vb[k]) * kMaxCode;
                    d.largest[k] = std::max(d.largest[k], diff);
                    sum[k] += diff;
                }
                ++d.points;
            }
    for (size_t k = 0; k < 3; ++k) d.mean[k] = sum[k] / static_cast<double>(d.points);
    return d;
}

int runDiff(const std::filesystem::path& a, const std::filesystem::path& b, double maxCodes, std::FILE* report,
            const std::string& reportName) {
    const LutDifference d = compareCubes(transformFromCube(readCubeFile(a)), transformFromCube(readCubeFile(b)));
    writeAll(report, differenceReport(d, printable(a.string()), printable(b.string())), reportName);
    const double largest = std::max({d.largest[0], d.largest[1], d.largest[2]});
    const bool within = largest <= maxCodes;
    printChecked(report, reportName, "%s: largest difference %.6f codes, --max %g\n", within ? "same" : "different",
                 largest, maxCodes);
    return within ? 0 : 1;
}

std::string differenceReport(const LutDifference& d, const std::string& a, const std::string& b) {
    std::string text;
    if (d.wholeChains)
        text += "compared at the " + std::to_string(d.points) +
                " points of a grid over 0..1, each file applied whole (1D table, 3D table, video range)\n";
    else if (d.interpolated)
        text += "compared at the " + std::to_string(d.points) + " grid points of " + (d.onSecondGrid ? b : a) + ", " +
                (d.onSecondGrid ? a : b) + " interpolated tetrahedrally\n";
    else
        text += "compared entry by entry, " + std::to_string(d.points) + " grid points\n";
    text += "difference in 10-bit codes (value x 1023):\n";
    text += "channel    largest       mean\n";
    const char* names[] = {"R", "G", "B"};
    for (size_t k = 0; k < 3; ++k) {
        char line[96];
        std::snprintf(line, sizeof line, "%-7s %10.6f %10.6f\n", names[k], d.largest[k], d.mean[k]);
        text += line;
    }
    return text;
}

}  // namespace lumivex::tool
