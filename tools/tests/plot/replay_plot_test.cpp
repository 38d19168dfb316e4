// The replay as a picture, the per-frame LUT change and the replay read
// line by line.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "lut/cube_file.h"
#include "plot/replay_plot.h"
#include "session/frame_listing.h"
#include "testing/run_tool.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

// The data-frame numbers of the marks inside the group with this id.
std::vector<size_t> marks(const std::string& svg, const std::string& group) {
    const size_t start = svg.find("<g id=\"" + group + "\"");
    const size_t end = svg.find("</g>", start);
    std::vector<size_t> frames;
    if (start == std::string::npos) return frames;
    const std::string inside = svg.substr(start, end - start);
    const std::regex mark("data-frame=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(inside.begin(), inside.end(), mark); it != std::sregex_iterator(); ++it)
        frames.push_back(std::stoul((*it)[1]));
    return frames;
}

// On the committed example (a camera-preview recording with a pause before
// frame 120 and a scene cut at frame 200) the marks sit exactly at the
// frames where the engine recalculated, and where the frame was immediate.
// The example names its pictures relative to itself, so it runs from a
// scratch directory elsewhere.
TEST(ReplayPlot, MarksTheFramesWhereTheEngineRecalculated) {
    const fs::path example = fs::path(LUMIVEX_EXAMPLE_DIR) / "pause-and-cut.jsonl";
    TempDir dir;
    const ProgramRun run = runTool({"replay", example.string(), "--plot", "run.svg"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<size_t> recalculated, immediate;
    const auto rows = csvRows(run.out);
    ASSERT_EQ(rows.size(), 301u);
    for (size_t k = 1; k < rows.size(); ++k) {
        if (rows[k][4] == "1") recalculated.push_back(k - 1);
        if (rows[k][5] == "1") immediate.push_back(k - 1);
    }
    const std::string svg = readText(dir / "run.svg");
    EXPECT_EQ(marks(svg, "recalculated"), recalculated);
    EXPECT_EQ(marks(svg, "immediate"), immediate);
    // The first frame, the frame after the pause and the scene cut.
    EXPECT_EQ(immediate, (std::vector<size_t>{0, 120}));
    EXPECT_NE(std::find(recalculated.begin(), recalculated.end(), 200u), recalculated.end());
    for (const char* id : {"boostRatio", "headroom", "ramp", "lutChange", "legend"})
        EXPECT_NE(svg.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
}

// lutChange is the mean absolute difference of outputLut's codes from the
// frame before, here taken from the LUT files of consecutive frames.
TEST(ReplayPlot, LutChangeIsTheMeanCodeChangeFromTheFrameBefore) {
    TempDir dir;
    std::string text;
    for (int k = 0; k < 12; ++k) {
        std::string histogram = "[";
        for (int b = 0; b < 256; ++b) histogram += (b ? "," : "") + std::to_string(b > 200 ? 400 + 50 * k : 20);
        text += "{\"time\": " + std::to_string(2000000 + 33333 * k) + ", \"ratio\": " + (k < 6 ? "0.5" : "0.3") +
                ", \"status\": 3, \"mode\": \"camera\", \"histogram\": " + histogram + "]}\n";
    }
    writeText(dir / "frames.jsonl", text);
    fs::create_directory(dir / "luts");
    const ProgramRun csv = runTool({"replay", "frames.jsonl", "--lut-frames", "0-11", "--lut-dir", "luts"}, dir.path());
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const ProgramRun json = runTool({"replay", "frames.jsonl", "--format", "json"}, dir.path());
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto rows = csvRows(csv.out);
    std::istringstream jsonLines(json.out);
    int changed = 0;
    for (int k = 1; k < 12; ++k) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, "frame-%06d.cube", k - 1);
        std::snprintf(b, sizeof b, "frame-%06d.cube", k);
        const LutCodes before = codesFromCube(readCubeFile(dir / "luts" / a), a);
        const LutCodes after = codesFromCube(readCubeFile(dir / "luts" / b), b);
        long sum = 0;
        for (size_t i = 0; i < kEntries; ++i)
            sum += std::labs(long(after[i].r) - long(before[i].r)) + std::labs(long(after[i].g) - long(before[i].g)) +
                   std::labs(long(after[i].b) - long(before[i].b));
        const double expected = static_cast<double>(sum) / (3.0 * kEntries);
        EXPECT_DOUBLE_EQ(std::stod(rows[static_cast<size_t>(k) + 1][9]), expected) << k;
        changed += sum != 0;
    }
    size_t k = 0;
    for (std::string line; std::getline(jsonLines, line); ++k) {
        const size_t at = line.find("\"lutChange\":");
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_DOUBLE_EQ(std::stod(line.substr(at + 12)), std::stod(rows[k + 1][9])) << k;
    }
    EXPECT_EQ(k, 12u);
    EXPECT_GT(changed, 3) << "the recording should move the LUT";
}

// A bad line ends the run where it stands: the frames before it are listed,
// no LUT file and no plot appear.
TEST(ReplayPlot, ABadLineEndsTheRunWithNothingHalfWritten) {
    TempDir dir;
    std::string histogram = "[";
    for (int b = 0; b < 256; ++b) histogram += b ? ",5" : "5";
    histogram += "]";
    const std::string good = "{\"time\": 1000000, \"ratio\": 0.5, \"status\": 3, \"histogram\": " + histogram + "}\n";
    writeText(dir / "frames.jsonl", good + good + "{\"time\": 1066666, \"ratio\": \"x\"}\n" + good);
    const ProgramRun run =
        runTool({"replay", "frames.jsonl", "--lut-frames", "0,1", "--plot", "p.svg"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(csvRows(run.out).size(), 3u);  // header and two frames
    EXPECT_NE(run.err.find("frames.jsonl:3:"), std::string::npos) << run.err;
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"frames.jsonl"});
}

TEST(ReplayPlot, PlotsEmptyAndFlatRunsWithoutFault) {
    std::vector<FrameListingRow> rows(3);
    for (size_t k = 0; k < rows.size(); ++k) {
        rows[k].frame = k;
        rows[k].boostRatio = rows[k].headroom = 1;
    }
    for (const auto& r : {rows, std::vector<FrameListingRow>{}}) {
        const std::string svg = replayPlotSvg(r, "t <&>");
        EXPECT_EQ(svg.find("nan"), std::string::npos);
        EXPECT_EQ(svg.find("inf"), std::string::npos);
        EXPECT_NE(svg.find("t &lt;&amp;&gt;"), std::string::npos);
        EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
    }
}

// The first frame's change (from the neutral table) does not set the scale
// of the lower panel: it is drawn at the top edge and named.
TEST(ReplayPlot, TheFirstFramesChangeIsDrawnAtTheEdge) {
    std::vector<FrameListingRow> rows(10);
    for (size_t k = 0; k < rows.size(); ++k) {
        rows[k].frame = k;
        rows[k].boostRatio = rows[k].headroom = 2;
        rows[k].lutChange = k == 0 ? 200.0 : (k == 5 ? 0.5 : 0.0);
    }
    const std::string svg = replayPlotSvg(rows, "t");
    EXPECT_NE(svg.find("frame 0: 200.0 codes, off the scale"), std::string::npos);
    const size_t at = svg.find("id=\"lutChange\"");
    ASSERT_NE(at, std::string::npos);
    const std::string points = svg.substr(svg.find("points=\"", at) + 8);
    std::istringstream in(points.substr(0, points.find('"')));
    std::vector<double> ys;
    for (std::string pair; in >> pair;) ys.push_back(std::stod(pair.substr(pair.find(',') + 1)));
    ASSERT_FALSE(ys.empty());
    const double top = *std::min_element(ys.begin(), ys.end());
    EXPECT_EQ(ys.front(), top);  // frame 0 at the edge
    EXPECT_GE(top, 430.0 - 1e-9);  // inside the lower panel
    // Frame 5's 0.5 codes reach at least half the panel's height.
    EXPECT_LT(*std::min_element(ys.begin() + 1, ys.end()), (430.0 + 560.0) / 2) << points;
}

}  // namespace
}  // namespace lumivex::tool::test
