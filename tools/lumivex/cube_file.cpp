/*
 * Turns a table of 10-bit codes into .cube text and back. Writing runs from cubeText to the staged
 * file writer. Reading runs from readCubeFile through parseCube into a CubeTable, and
 * codesFromCube then recovers the codes. The parser accepts cubes from 2 to 256 points per axis;
 * the demand for 17 points and for values that are exact codes comes only in codesFromCube. Errors
 * carry the file name and a line number, with 0 where no single line is to blame.
 */
#include "lumivex/cube_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "lumivex/staged_file.h"
#include "lumivex/tool_error.h"

namespace lumivex::tool {
namespace {

constexpr int kMaxCubeSize = 256;

// Nine decimals keep the rounding error below 1e-9, about 1e-6 of a code step after multiplying by
// 1023, well inside the 1e-4 that codesFromCube tolerates. Code 512 becomes 0.500488759.
void appendValue(std::string& text, uint32_t code) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9f", code / kMaxCode);
    text += buffer;
}

// Splits a line into whitespace-separated words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::istringstream in(line);
    for (std::string w; in >> w;) result.push_back(w);
    return result;
}

// The whole word must be consumed, so "0.5x" fails because ptr stops at the x. from_chars ignores
// the locale and also reads "inf" and "nan", which isfinite then rejects.
bool parseNumber(const std::string& word, double& value) {
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// `first` is 1 after a keyword and 0 on a table line. The exact word count is checked before
// indexing, so a missing number and a surplus word both fail here.
std::array<double, 3> parseTriple(const std::vector<std::string>& w, size_t first, const std::string& name,
                                  long line, const std::string& what) {
    if (w.size() != first + 3) fail(name, line, "", what + ": expected three numbers");
    std::array<double, 3> v{};
    for (size_t k = 0; k < 3; ++k)
        if (!parseNumber(w[first + k], v[k])) fail(name, line, "", what + ": '" + w[first + k] + "' is not a number");
    return v;
}

}  // namespace

std::string cubeText(LutView lut, const std::string& title) {
    // A quote or line break left in the title would end the quoted text early or start a new line
    // that parseCube would read as an entry of its own.
    std::string cleanTitle;
    for (char c : title)
        if (c != '"' && c != '\n' && c != '\r') cleanTitle += c;
    std::string text;
    // A table line is three values of 11 characters, two spaces and a newline, 36 in all; the 256
    // is for the header.
    text.reserve(kEntries * 36 + 256);
    text += "# Lumivex LUT: 10-bit codes, each value = code / 1023, red varies fastest\n";
    text += "TITLE \"" + cleanTitle + "\"\n";
    text += "LUT_3D_SIZE 17\n";
    text += "DOMAIN_MIN 0 0 0\n";
    text += "DOMAIN_MAX 1 1 1\n";
    // Entries are written in storage order, so the promise that red varies fastest rests on the
    // order of the LutView.
    for (const LutEntry& e : lut) {
        appendValue(text, e.r);
        text += ' ';
        appendValue(text, e.g);
        text += ' ';
        appendValue(text, e.b);
        text += '\n';
    }
    return text;
}

void writeCubeFile(LutView lut, const std::string& title, const std::filesystem::path& path) {
    writeTextFile(path, cubeText(lut, title));
}

CubeTable parseCube(const std::string& text, const std::string& name) {
    CubeTable table;
    std::istringstream in(text);
    std::string line;
    long lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> w = words(line);
        // words() never returns an empty word, so w[0][0] exists. Only a '#' at the start of the
        // first word marks a comment; one after the values counts as an extra word and fails in
        // parseTriple.
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& key = w[0];
        if (key == "TITLE") {
            const size_t open = line.find('"');
            const size_t close = line.rfind('"');
            // A lone quote mark is found by both searches, giving close == open. An empty title ""
            // has close one past open and is accepted.
            if (open == std::string::npos || close == open) fail(name, lineNumber, "", "TITLE without a quoted title");
            table.title = line.substr(open + 1, close - open - 1);
        } else if (key == "LUT_3D_SIZE") {
            // Size 0 means "not seen yet", which works because accepted sizes start at 2.
            if (table.size != 0) fail(name, lineNumber, "", "second LUT_3D_SIZE");
            int size = 0;
            const char* end = w.size() == 2 ? w[1].data() + w[1].size() : nullptr;
            // The null test must come first, since it guards w[1]. A number too large for int
            // leaves size at 0, so the lower bound rejects it.
            if (end == nullptr || std::from_chars(w[1].data(), end, size).ptr != end || size < 2 ||
                size > kMaxCubeSize)
                fail(name, lineNumber, "", "LUT_3D_SIZE must be a whole number from 2 to 256");
            table.size = size;
            table.values.reserve(static_cast<size_t>(size) * size * size);
        } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
            // Domain lines are only checked, never stored: codesFromCube can therefore take the
            // values as lying on 0..1.
            const std::array<double, 3> v = parseTriple(w, 1, name, lineNumber, key);
            const double expected = key == "DOMAIN_MIN" ? 0.0 : 1.0;
            if (v[0] != expected || v[1] != expected || v[2] != expected)
                fail(name, lineNumber, "", key + " other than " + (expected == 0.0 ? "0 0 0" : "1 1 1") +
                                               " is not supported");
        } else if (key == "LUT_1D_SIZE" || key == "LUT_1D_INPUT_RANGE" || key == "LUT_3D_INPUT_RANGE") {
            fail(name, lineNumber, "", key + " is not supported");
        } else {
            // Every word that is no known keyword lands here, so a misspelled keyword is reported
            // as a bad table line. The size has to come first because the number of lines allowed
            // is computed from it.
            if (table.size == 0) fail(name, lineNumber, "", "table data before LUT_3D_SIZE");
            const size_t expected = static_cast<size_t>(table.size) * table.size * table.size;
            if (table.values.size() == expected)
                fail(name, lineNumber, "", "more than " + std::to_string(expected) + " table lines");
            table.values.push_back(parseTriple(w, 0, name, lineNumber, "table line"));
            table.lines.push_back(lineNumber);
        }
    }
    if (table.size == 0) fail(name, 0, "", "no LUT_3D_SIZE line");
    // Too few lines can only be noticed at the end. A size of 17 needs 4913 lines, and the error
    // names the last line read.
    const size_t expected = static_cast<size_t>(table.size) * table.size * table.size;
    if (table.values.size() != expected)
        fail(name, lineNumber, "", "table ends after " + std::to_string(table.values.size()) + " of " +
                                       std::to_string(expected) + " lines");
    return table;
}

CubeTable readCubeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path.string(), 0, "", std::string("cannot open the file: ") + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) fail(path.string(), 0, "", "cannot read the file");
    return parseCube(text.str(), path.string());
}

LutCodes codesFromCube(const CubeTable& table, const std::string& name) {
    // For a table from parseCube, this check also guarantees that the loop below finds kEntries
    // values.
    if (table.size != kGrid)
        fail(name, 0, "", "LUT_3D_SIZE is " + std::to_string(table.size) + ", the engine's LUT has 17");
    LutCodes codes{};
    for (size_t i = 0; i < kEntries; ++i) {
        uint32_t c[3];
        for (size_t k = 0; k < 3; ++k) {
            const double scaled = table.values[i][k] * kMaxCode;
            const double nearest = std::round(scaled);
            // 0.500488759 scales to 512.0000005 and passes as 512, while 0.5 scales to 511.5, lies
            // half a step from the nearest code and is refused. The range test comes before the
            // cast to unsigned.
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
