// libFuzzer target of the .cube reader: the input is the file's text. A file
// that reads is then used as the commands use it: its chain applied to rows of
// 8-bit and 16-bit colours by both interpolations (apply, diff), and at a few
// colours as lutFromCube samples it (curve --cube; its 65^3 points would take
// most of the time of an input, for no other code).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cube/cube_file.h"
#include "cube/lut3d.h"
#include "reader_fuzzing.h"

namespace {

using namespace lumivex::tool;

// Every corner of the colour cube, mid-grey and a few values between.
std::vector<uint16_t> testRow(uint16_t max) {
    const uint16_t levels[] = {0, 1, static_cast<uint16_t>(max / 4), static_cast<uint16_t>(max / 2),
                               static_cast<uint16_t>(max - 1), max};
    std::vector<uint16_t> row;
    for (uint16_t r : levels)
        for (uint16_t g : levels)
            for (uint16_t b : levels) row.insert(row.end(), {r, g, b});
    return row;
}

void useCube(const CubeTable& table) {
    const CubeTransform chain = transformFromCube(table);
    for (const uint16_t max : {uint16_t{255}, uint16_t{65535}}) {
        const std::vector<uint16_t> in = testRow(max);
        std::vector<uint16_t> out(in.size());
        const auto width = static_cast<uint32_t>(in.size() / 3);
        for (const Interpolation how : {Interpolation::Tetrahedral, Interpolation::Trilinear})
            LutApplier(chain, how).applyRow(in.data(), max, out.data(), width);
    }
    for (const double v : {0.0, 0.25, 1.0}) static_cast<void>(chain.apply(v, 1 - v, v, Interpolation::Tetrahedral, 10, 10));
    if (table.size1d == 0 && !table.inVideoRange && !table.outVideoRange) static_cast<void>(lutFromCube(table));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    lumivex::fuzz::readInput("cube", [&] { useCube(parseCube(text, "fuzz.cube")); });
    return 0;
}
