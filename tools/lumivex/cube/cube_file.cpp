#include "cube/cube_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

void appendValue(std::string& text, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9f", value);
    text += buffer;
}

// A word of a line and the column (from 1) it starts at.
struct Word {
    std::string_view text;
    long column;
};

// Splits a line into words separated by spaces or tabs.
size_t splitWords(std::string_view line, Word* out, size_t capacity) {
    size_t n = 0, at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at == line.size()) break;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (n < capacity) out[n] = {line.substr(at, end - at), static_cast<long>(at) + 1};
        ++n;
        at = end;
    }
    return n;
}

bool parseNumber(std::string_view word, double& value) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return !word.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

// "FILE:LINE:COLUMN: WHAT".
[[noreturn]] void failAt(const std::string& name, long line, long column, const std::string& what) {
    throw ToolError(printable(name) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

// The line up to a '#' that is not inside double quotes (a comment after
// the values or after a keyword).
std::string_view withoutComment(std::string_view line) {
    bool quoted = false;
    for (size_t k = 0; k < line.size(); ++k) {
        if (line[k] == '"') quoted = !quoted;
        if (line[k] == '#' && !quoted) return line.substr(0, k);
    }
    return line;
}

std::string shortNumber(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

// `count` numbers from w[first] on, the whole rest of the line.
template <size_t N>
std::array<double, N> parseNumbers(const Word* w, size_t count, size_t first, const std::string& name, long line,
                                   long endColumn, const std::string& what) {
    const char* const amount[] = {"", "one number", "two numbers", "three numbers"};
    const std::string expected = what + ": expected " + amount[N];
    if (count < first + N)
        failAt(name, line, count > first ? w[count - 1].column + static_cast<long>(w[count - 1].text.size()) : endColumn,
               expected + ", found " + std::to_string(count - first));
    if (count > first + N)
        failAt(name, line, w[first + N].column,
               expected + ", found more (" + quotedValue(w[first + N].text) + ")");
    std::array<double, N> v{};
    for (size_t k = 0; k < N; ++k) {
        if (!parseNumber(w[first + k].text, v[k]))
            failAt(name, line, w[first + k].column,
                   what + ": " + quotedValue(w[first + k].text) + " is not a number; expected " + amount[N]);
        if (!(std::fabs(v[k]) <= kMaxCubeMagnitude))
            failAt(name, line, w[first + k].column,
                   what + ": " + quotedValue(w[first + k].text) + " is beyond " + shortNumber(-kMaxCubeMagnitude) +
                       ".." + shortNumber(kMaxCubeMagnitude));
    }
    return v;
}

// A whole number from lo to hi after the keyword.
int parseSize(const Word* w, size_t count, const std::string& name, long line, long endColumn, const std::string& key,
              int lo, int hi) {
    const std::string expected = key + ": expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (count < 2) failAt(name, line, endColumn, expected);
    if (count > 2) failAt(name, line, w[2].column, expected + ", found more (" + quotedValue(w[2].text) + ")");
    int size = 0;
    const char* end = w[1].text.data() + w[1].text.size();
    const auto [ptr, ec] = std::from_chars(w[1].text.data(), end, size);
    if (ec != std::errc() || ptr != end || size < lo || size > hi)
        failAt(name, line, w[1].column, expected + ", found " + quotedValue(w[1].text));
    return size;
}

std::string cleanTitle(const std::string& title) {
    std::string clean;
    for (char c : title)
        if (c != '"' && c != '\n' && c != '\r') clean += c;
    return clean;
}

}  // namespace

std::string cubeText(const Lut3d& lut, const std::string& title, const std::string& comment) {
    std::string text;
    text.reserve(lut.values.size() * 36 + 256);
    text += "# " + comment + "\n";
    text += "TITLE \"" + cleanTitle(title) + "\"\n";
    text += "LUT_3D_SIZE " + std::to_string(lut.size) + "\n";
    text += "DOMAIN_MIN " + shortNumber(lut.domainMin[0]) + " " + shortNumber(lut.domainMin[1]) + " " +
            shortNumber(lut.domainMin[2]) + "\n";
    text += "DOMAIN_MAX " + shortNumber(lut.domainMax[0]) + " " + shortNumber(lut.domainMax[1]) + " " +
            shortNumber(lut.domainMax[2]) + "\n";
    for (const auto& v : lut.values) {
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
    return cubeText(Lut3d::fromCodes(lut).resampled(points, Interpolation::Tetrahedral), title,
                    "Lumivex LUT: the 17-point table of 10-bit codes sampled at " + std::to_string(points) +
                        " points by tetrahedral interpolation, each value = code / 1023, red varies fastest");
}

CubeTable parseCube(std::istream& in, const std::string& name) {
    CubeTable table;
    long lineNumber = 0;
    size_t expected1d = 0, expected3d = 0;
    // DOMAIN_MIN/MAX belong to the file's only table: which one is known at the end.
    std::optional<std::array<double, 3>> domainMin, domainMax;
    bool sawRange1d = false, sawRange3d = false;
    long domainLine = 0, range1dLine = 0, range3dLine = 0;
    bool data = false;
    Word w[8];
    const auto handle = [&](std::string_view line) {
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // UTF-8 BOM
        const std::string_view text = withoutComment(line);
        const long endColumn = static_cast<long>(text.size()) + 1;
        const size_t count = splitWords(text, w, std::size(w));
        if (count == 0) return;
        const std::string_view first = w[0].text;
        // Keywords are words of letters, digits and '_' with a '_' in them
        // (or TITLE), in either case; anything else is a table line.
        std::string key(first);
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The keyword as messages show it: a keyword from a file is quoted
        // as any value, at most its first bytes.
        const std::string shown = printable(key, kQuotedValueLimit);
        const bool keyword = std::isalpha(static_cast<unsigned char>(first[0])) &&
                             key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos &&
                             (key.find('_') != std::string::npos || key == "TITLE");
        if (!keyword) {
            if (table.size == 0 && table.size1d == 0)
                failAt(name, lineNumber, w[0].column, "table data before LUT_3D_SIZE or LUT_1D_SIZE");
            data = true;
            const std::array<double, 3> v = parseNumbers<3>(w, count, 0, name, lineNumber, endColumn, "table line");
            if (table.values1d.size() < expected1d) {
                table.values1d.push_back(v);
                table.lines1d.push_back(static_cast<uint32_t>(lineNumber));
            } else if (table.values.size() < expected3d) {
                table.values.push_back(v);
                table.lines.push_back(static_cast<uint32_t>(lineNumber));
            } else {
                failAt(name, lineNumber, w[0].column,
                       "more than " + std::to_string(expected1d + expected3d) + " table lines");
            }
            return;
        }
        if (data) failAt(name, lineNumber, w[0].column, shown + " after the table data");
        if (key == "TITLE") {
            const size_t open = text.find('"');
            const size_t close = text.rfind('"');
            if (open == std::string::npos || close == open)
                failAt(name, lineNumber, w[0].column, "TITLE: expected a quoted title");
            table.title = std::string(text.substr(open + 1, close - open - 1));
        } else if (key == "LUT_3D_SIZE") {
            if (table.size != 0) failAt(name, lineNumber, w[0].column, "second LUT_3D_SIZE");
            table.size = parseSize(w, count, name, lineNumber, endColumn, key, kMinLutSize, kMaxLutSize);
            expected3d = static_cast<size_t>(table.size) * table.size * table.size;
            table.values.reserve(expected3d);
            table.lines.reserve(expected3d);
        } else if (key == "LUT_1D_SIZE") {
            if (table.size1d != 0) failAt(name, lineNumber, w[0].column, "second LUT_1D_SIZE");
            table.size1d = parseSize(w, count, name, lineNumber, endColumn, key, 2, kMaxLut1dSize);
            expected1d = static_cast<size_t>(table.size1d);
        } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
            auto& domain = key == "DOMAIN_MIN" ? domainMin : domainMax;
            if (domain) failAt(name, lineNumber, w[0].column, "second " + shown);
            if (sawRange1d || sawRange3d)
                failAt(name, lineNumber, w[0].column, shown + " and LUT_1D/3D_INPUT_RANGE together");
            domain = parseNumbers<3>(w, count, 1, name, lineNumber, endColumn, key);
            domainLine = lineNumber;
        } else if (key == "LUT_3D_INPUT_RANGE" || key == "LUT_1D_INPUT_RANGE") {
            const bool one = key == "LUT_1D_INPUT_RANGE";
            if (one ? sawRange1d : sawRange3d) failAt(name, lineNumber, w[0].column, "second " + shown);
            if (domainMin || domainMax)
                failAt(name, lineNumber, w[0].column, shown + " and DOMAIN_MIN/MAX together");
            const std::array<double, 2> range = parseNumbers<2>(w, count, 1, name, lineNumber, endColumn, key);
            (one ? table.domainMin1d : table.domainMin) = {range[0], range[0], range[0]};
            (one ? table.domainMax1d : table.domainMax) = {range[1], range[1], range[1]};
            (one ? sawRange1d : sawRange3d) = true;
            (one ? range1dLine : range3dLine) = lineNumber;
        } else if (key == "LUT_IN_VIDEO_RANGE" || key == "LUT_OUT_VIDEO_RANGE") {
            if (count > 1) failAt(name, lineNumber, w[1].column, shown + ": expected nothing after the keyword");
            (key == "LUT_IN_VIDEO_RANGE" ? table.inVideoRange : table.outVideoRange) = true;
        } else {
            failAt(name, lineNumber, w[0].column,
                   "unknown keyword " + quotedValue(first) +
                       "; expected TITLE, LUT_3D_SIZE, LUT_1D_SIZE, DOMAIN_MIN, DOMAIN_MAX, LUT_3D_INPUT_RANGE, "
                       "LUT_1D_INPUT_RANGE, LUT_IN_VIDEO_RANGE or LUT_OUT_VIDEO_RANGE");
        }
    };
    // Lines end with LF, CR LF or CR alone.
    std::string chunk;
    while (std::getline(in, chunk)) {
        std::string_view rest = chunk;
        while (true) {
            const size_t cr = rest.find('\r');
            ++lineNumber;
            handle(rest.substr(0, cr));
            if (cr == std::string_view::npos) break;
            rest.remove_prefix(cr + 1);
            if (rest.empty()) break;  // CR LF
        }
    }
    if (in.bad()) fail(name, lineNumber, "", "cannot read the file");
    if (table.size == 0 && table.size1d == 0) fail(name, 0, "", "no LUT_3D_SIZE or LUT_1D_SIZE line");
    if (table.values1d.size() != expected1d || table.values.size() != expected3d)
        fail(name, lineNumber, "", "table ends after " + std::to_string(table.values1d.size() + table.values.size()) +
                                       " of " + std::to_string(expected1d + expected3d) + " lines");
    if (sawRange1d && table.size1d == 0) fail(name, range1dLine, "", "LUT_1D_INPUT_RANGE without LUT_1D_SIZE");
    if (sawRange3d && table.size == 0) fail(name, range3dLine, "", "LUT_3D_INPUT_RANGE without LUT_3D_SIZE");
    if (domainMin || domainMax) {
        if (table.size != 0 && table.size1d != 0)
            fail(name, domainLine, "",
                 "DOMAIN_MIN/MAX in a file with a 1D and a 3D table; expected LUT_1D_INPUT_RANGE and "
                 "LUT_3D_INPUT_RANGE");
        auto& min = table.size != 0 ? table.domainMin : table.domainMin1d;
        auto& max = table.size != 0 ? table.domainMax : table.domainMax1d;
        if (domainMin) min = *domainMin;
        if (domainMax) max = *domainMax;
    }
    for (size_t k = 0; k < 3; ++k) {
        if (!(table.domainMin[k] < table.domainMax[k]))
            fail(name, sawRange3d ? range3dLine : domainLine, "", "DOMAIN_MIN must be below DOMAIN_MAX in every channel");
        if (!(table.domainMin1d[k] < table.domainMax1d[k]))
            fail(name, sawRange1d ? range1dLine : domainLine, "", "LUT_1D_INPUT_RANGE (or DOMAIN_MIN) must be below its maximum in every channel");
    }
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

CubeTransform transformFromCube(CubeTable table) {
    CubeTransform chain;
    chain.inVideoRange = table.inVideoRange;
    chain.outVideoRange = table.outVideoRange;
    if (table.size1d != 0) {
        Lut1d shaper;
        shaper.size = table.size1d;
        shaper.domainMin = table.domainMin1d;
        shaper.domainMax = table.domainMax1d;
        shaper.values = std::move(table.values1d);
        chain.shaper = std::move(shaper);
    }
    if (table.size != 0) {
        Lut3d lut;
        lut.size = table.size;
        lut.domainMin = table.domainMin;
        lut.domainMax = table.domainMax;
        lut.scale = 1.0;
        lut.values = std::move(table.values);
        chain.cube = std::move(lut);
    }
    return chain;
}

Lut3d lutFromCube(CubeTable table) {
    const bool plain = table.size1d == 0 && !table.inVideoRange && !table.outVideoRange;
    CubeTransform chain = transformFromCube(std::move(table));
    if (plain) return std::move(*chain.cube);
    Lut3d lut;
    lut.size = kChainSamplePoints;
    lut.values.resize(static_cast<size_t>(lut.size) * lut.size * lut.size);
    for (int b = 0; b < lut.size; ++b)
        for (int g = 0; g < lut.size; ++g)
            for (int r = 0; r < lut.size; ++r)
                lut.values[lut.index(r, g, b)] =
                    chain.apply(r / (lut.size - 1.0), g / (lut.size - 1.0), b / (lut.size - 1.0),
                                Interpolation::Tetrahedral, 10, 10);
    return lut;
}

LutCodes codesFromCube(const CubeTable& table, const std::string& name) {
    if (table.size != kGrid)
        fail(name, 0, "", "LUT_3D_SIZE is " + std::to_string(table.size) + ", the engine's LUT has 17");
    if (table.size1d != 0 || table.inVideoRange || table.outVideoRange)
        fail(name, 0, "", "the engine's LUT is a 3D table alone, without a 1D table or video range");
    LutCodes codes{};
    for (size_t i = 0; i < kEntries; ++i) {
        uint32_t c[3];
        for (size_t k = 0; k < 3; ++k) {
            const double scaled = table.values[i][k] * kMaxCode;
            const double nearest = std::round(scaled);
            if (!(nearest >= 0 && nearest <= kMaxCode && std::fabs(scaled - nearest) <= 1e-4))
                fail(name, i < table.lines.size() ? table.lines[i] : 0, "",
                     "value " + std::to_string(table.values[i][k]) + " is not a 10-bit code / 1023");
            c[k] = static_cast<uint32_t>(nearest);
        }
        codes[i] = {c[0], c[1], c[2]};
    }
    return codes;
}

}  // namespace lumivex::tool
