/*
 * Turns LUT tables into .cube text and .cube text back into tables. On the way out the engine's
 * codes become a Lut3d, resampled if another size is asked for, and end in the general cubeText.
 * On the way in, a file or string is read as a stream, and one pass over its lines fills a
 * CubeTable. That table then goes to lutFromCube for interpolation or to codesFromCube, which
 * accepts only 10-bit codes.
 */
#include "lut/cube_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "support/staged_file.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

void appendValue(std::string& text, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9f", value);
    text += buffer;
}

// Splits a line into words separated by spaces or tabs.
size_t splitWords(std::string_view line, std::string_view* out, size_t capacity) {
    size_t n = 0, at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at == line.size()) break;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        // Words past the capacity are counted but not stored, so the caller can tell that a line
        // has too many.
        if (n < capacity) out[n] = line.substr(at, end - at);
        ++n;
        at = end;
    }
    return n;
}

bool parseNumber(std::string_view word, double& value) {
    // from_chars takes no leading plus sign, so +0.5 is read as 0.5.
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // The whole word must be used up, so 0.5x fails. from_chars accepts inf and nan; isfinite
    // turns them away, so later clamps and comparisons see finite numbers only.
    return !word.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

std::array<double, 3> parseTriple(const std::string_view* w, size_t count, size_t first, const std::string& name,
                                  long line, const std::string& what) {
    // count includes words that did not fit in w, so this test comes before any reading: it
    // refuses extra words and ensures that w[first] to w[first + 2] were filled.
    if (count != first + 3) fail(name, line, "", what + ": expected three numbers");
    std::array<double, 3> v{};
    for (size_t k = 0; k < 3; ++k)
        if (!parseNumber(w[first + k], v[k]))
            fail(name, line, "", what + ": '" + std::string(w[first + k]) + "' is not a number");
    return v;
}

std::string cleanTitle(const std::string& title) {
    std::string clean;
    for (char c : title)
        if (c != '"' && c != '\n' && c != '\r') clean += c;
    return clean;
}

std::string shortNumber(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

}  // namespace

std::string cubeText(const Lut3d& lut, const std::string& title, const std::string& comment) {
    std::string text;
    // A table line takes 36 characters: three values of 11, two spaces and the line break. The 256
    // are for the header.
    text.reserve(lut.values.size() * 36 + 256);
    text += "# " + comment + "\n";
    text += "TITLE \"" + cleanTitle(title) + "\"\n";
    text += "LUT_3D_SIZE " + std::to_string(lut.size) + "\n";
    // The domain goes before the table because parseCube refuses DOMAIN_MIN and DOMAIN_MAX after
    // table data.
    text += "DOMAIN_MIN " + shortNumber(lut.domainMin[0]) + " " + shortNumber(lut.domainMin[1]) + " " +
            shortNumber(lut.domainMin[2]) + "\n";
    text += "DOMAIN_MAX " + shortNumber(lut.domainMax[0]) + " " + shortNumber(lut.domainMax[1]) + " " +
            shortNumber(lut.domainMax[2]) + "\n";
    for (const auto& v : lut.values) {
        // Clamped in the table's own units, then divided: with scale 1023, 1030 is written as
        // 1.000000000 and -2 as 0.000000000.
        appendValue(text, std::clamp(v[0], 0.0, lut.scale) / lut.scale);
        text += ' ';
        appendValue(text, std::clamp(v[1], 0.0, lut.scale) / lut.scale);
        text += ' ';
        appendValue(text, std::clamp(v[2], 0.0, lut.scale) / lut.scale);
        text += '\n';
    }
    return text;
}

std::string cubeText(LutView lut, const std::string& title) {
    return cubeText(Lut3d::fromCodes(lut), title,
                    "Lumivex LUT: 10-bit codes, each value = code / 1023, red varies fastest");
}

std::string engineCubeText(LutView lut, const std::string& title, int points) {
    if (points == kGrid) return cubeText(lut, title);
    // points must be at least 2, as resampled divides by points - 1. At 33 points every second one
    // falls on a point of the 17-point table; the others lie halfway between, so their values need
    // not be whole codes.
    return cubeText(Lut3d::fromCodes(lut).resampled(points, Interpolation::Tetrahedral), title,
                    "Lumivex LUT: the 17-point table of 10-bit codes sampled at " + std::to_string(points) +
                        " points by tetrahedral interpolation, each value = code / 1023, red varies fastest");
}

void writeCubeFile(LutView lut, const std::string& title, const std::filesystem::path& path) {
    writeTextFile(path, cubeText(lut, title));
}

// Stops at the first fault. LUT_3D_SIZE must come before the table, since it sets how many lines
// are expected; the line count and the domain order can only be checked after the loop.
CubeTable parseCube(std::istream& in, const std::string& name) {
    CubeTable table;
    std::string line;
    long lineNumber = 0;
    size_t expected = 0;
    bool sawDomainMin = false, sawDomainMax = false;
    long firstClampedLine = 0;
    long domainLine = 0;
    double firstClampedValue = 0;
    // These point into line and hold only until the next getline, so whatever is kept gets copied.
    std::string_view w[8];
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t count = splitWords(line, w, std::size(w));
        if (count == 0 || w[0][0] == '#') continue;
        const std::string_view key = w[0];
        // Keywords are upper-case words; anything else is a table line.
        const bool keyword = key[0] >= 'A' && key[0] <= 'Z' &&
                             key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string_view::npos;
        if (!keyword) {
            if (table.size == 0) fail(name, lineNumber, "", "table data before LUT_3D_SIZE");
            if (table.values.size() == expected)
                fail(name, lineNumber, "", "more than " + std::to_string(expected) + " table lines");
            std::array<double, 3> v = parseTriple(w, count, 0, name, lineNumber, "table line");
            for (double& x : v) {
                if (x >= 0.0 && x <= 1.0) continue;
                if (table.clamped++ == 0) firstClampedLine = lineNumber, firstClampedValue = x;
                x = std::clamp(x, 0.0, 1.0);
            }
            table.values.push_back(v);
            // Pushed together with the triple, so lines[i] belongs to values[i]; codesFromCube
            // uses it to name the faulty line.
            table.lines.push_back(static_cast<uint32_t>(lineNumber));
        } else if (key == "TITLE") {
            // Cut from the raw line, not from the words, so the title keeps its spaces and may
            // exceed eight words. With just one quote mark, open and close are equal and the line
            // is refused.
            const size_t open = line.find('"');
            const size_t close = line.rfind('"');
            if (open == std::string::npos || close == open) fail(name, lineNumber, "", "TITLE without a quoted title");
            table.title = line.substr(open + 1, close - open - 1);
        } else if (key == "LUT_3D_SIZE") {
            if (table.size != 0) fail(name, lineNumber, "", "second LUT_3D_SIZE");
            // The 0 matters: from_chars leaves size unchanged when the number overflows an int,
            // and 0 then fails the range test. 17.5 fails because reading stops at the point,
            // short of end.
            int size = 0;
            const char* end = count == 2 ? w[1].data() + w[1].size() : nullptr;
            if (end == nullptr || std::from_chars(w[1].data(), end, size).ptr != end || size < kMinLutSize ||
                size > kMaxLutSize)
                fail(name, lineNumber, "", "LUT_3D_SIZE must be a whole number from 2 to 256");
            table.size = size;
            expected = static_cast<size_t>(size) * size * size;
            table.values.reserve(expected);
            table.lines.reserve(expected);
        } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
            const std::string k(key);
            if (!table.values.empty()) fail(name, lineNumber, "", k + " after the table data");
            bool& seen = key == "DOMAIN_MIN" ? sawDomainMin : sawDomainMax;
            if (seen) fail(name, lineNumber, "", "second " + k);
            seen = true;
            domainLine = lineNumber;
            (key == "DOMAIN_MIN" ? table.domainMin : table.domainMax) = parseTriple(w, count, 1, name, lineNumber, k);
        } else if (key == "LUT_3D_INPUT_RANGE") {
            if (count != 3) fail(name, lineNumber, "", "LUT_3D_INPUT_RANGE: expected two numbers");
            double lo = 0, hi = 0;
            if (!parseNumber(w[1], lo) || !parseNumber(w[2], hi))
                fail(name, lineNumber, "", "LUT_3D_INPUT_RANGE: expected two numbers");
            if (sawDomainMin || sawDomainMax) fail(name, lineNumber, "", "LUT_3D_INPUT_RANGE and DOMAIN_MIN/MAX together");
            // With both marks set, a later DOMAIN_MIN, DOMAIN_MAX or second range line is refused
            // too.
            sawDomainMin = sawDomainMax = true;
            domainLine = lineNumber;
            table.domainMin = {lo, lo, lo};
            table.domainMax = {hi, hi, hi};
        } else if (key == "LUT_1D_SIZE" || key == "LUT_1D_INPUT_RANGE") {
            fail(name, lineNumber, "", std::string(key) + ": 1D tables are not supported, only 3D ones");
        } else {
            fail(name, lineNumber, "", "unknown keyword '" + std::string(key) + "'");
        }
    }
    // A read error ends the loop just as the end of the file does; testing it first keeps it from
    // being reported as a short table.
    if (in.bad()) fail(name, lineNumber, "", "cannot read the file");
    if (table.size == 0) fail(name, 0, "", "no LUT_3D_SIZE line");
    if (table.values.size() != expected)
        fail(name, lineNumber, "", "table ends after " + std::to_string(table.values.size()) + " of " +
                                       std::to_string(expected) + " lines");
    // unitPosition divides by max - min, so equal ends are refused too. An end that was not given
    // keeps its default: DOMAIN_MIN 1 1 1 alone fails against the maximum of 1.
    for (size_t k = 0; k < 3; ++k)
        if (!(table.domainMin[k] < table.domainMax[k]))
            fail(name, domainLine, "", "DOMAIN_MIN must be below DOMAIN_MAX in every channel");
    if (table.clamped != 0)
        warnOnce("cube-clamped:" + name,
                 locate(name, firstClampedLine, "",
                        "value " + shortNumber(firstClampedValue) + " is outside 0..1 and was clamped" +
                            (table.clamped > 1 ? " (" + std::to_string(table.clamped) + " values in all)" : "")));
    return table;
}

CubeTable parseCube(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    return parseCube(in, name);
}

CubeTable readCubeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path.string(), 0, "", std::string("cannot open the file: ") + std::strerror(errno));
    return parseCube(in, path.string());
}

// Takes the table by value so that its triples can be moved into the Lut3d. Scale 1 fits because
// parseCube leaves values within 0..1.
Lut3d lutFromCube(CubeTable table) {
    Lut3d lut;
    lut.size = table.size;
    lut.domainMin = table.domainMin;
    lut.domainMax = table.domainMax;
    lut.scale = 1.0;
    lut.values = std::move(table.values);
    return lut;
}

LutCodes codesFromCube(const CubeTable& table, const std::string& name) {
    // For a table from parseCube this also ensures that the loop below finds kEntries triples.
    if (table.size != kGrid)
        fail(name, 0, "", "LUT_3D_SIZE is " + std::to_string(table.size) + ", the engine's LUT has 17");
    LutCodes codes{};
    for (size_t i = 0; i < kEntries; ++i) {
        uint32_t c[3];
        for (size_t k = 0; k < 3; ++k) {
            const double scaled = table.values[i][k] * kMaxCode;
            const double nearest = std::round(scaled);
            // The tolerance is in code units. Code 512 with nine decimals, 0.500488759, scales to
            // about 512.0000005 and passes; with six, 0.500489 gives 512.000247 and is refused.
            if (nearest < 0 || nearest > kMaxCode || std::fabs(scaled - nearest) > 1e-4)
                fail(name, i < table.lines.size() ? table.lines[i] : 0, "",
                     "value " + std::to_string(table.values[i][k]) + " is not a 10-bit code / 1023");
            c[k] = static_cast<uint32_t>(nearest);
        }
        codes[i] = {c[0], c[1], c[2]};
    }
    return codes;
}

}  // namespace lumivex::tool
