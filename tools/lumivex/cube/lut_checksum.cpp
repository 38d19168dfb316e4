/*
 * Hashes the codes of a LUT into 64 bits, in table order, and prints that hash as text.
 */
#include "cube/lut_checksum.h"

#include <cstdio>

namespace lumivex::tool {

uint64_t lutChecksum(LutView lut) {
    uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](uint32_t code) {
        // Shifting takes the lowest byte first whatever the host's byte order, so listings from
        // different machines agree.
        for (int k = 0; k < 4; ++k) {
            hash ^= (code >> (8 * k)) & 0xFFu;
            hash *= 1099511628211ull;
        }
    };
    for (const LutEntry& e : lut) {
        add(e.r);
        add(e.g);
        add(e.b);
    }
    return hash;
}

std::string lutChecksumHex(LutView lut) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(lutChecksum(lut)));
    return text;
}

}  // namespace lumivex::tool
