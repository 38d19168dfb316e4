#include "media/ultra_hdr_jpeg.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

const char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // with its NUL: 29 bytes
const char kIsoSignature[] = "urn:iso:std:iso:ts:21496:-1";   // with its NUL: 28 bytes

void putU16(std::string& out, uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void putU32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// A parameter as the numerator over kGainMapDenominator; the parameters are
// on that denominator already (gain_map.h), so this is exact.
int32_t numerator(double value) {
    return static_cast<int32_t>(std::llround(value * static_cast<double>(kGainMapDenominator)));
}

void putFraction(std::string& out, double value) {
    putU32(out, static_cast<uint32_t>(numerator(value)));
    putU32(out, static_cast<uint32_t>(kGainMapDenominator));
}

// A marker segment: FF, the marker, the length (itself included) and the
// payload, which must fit.
std::string segment(unsigned char marker, const std::string& payload) {
    if (payload.size() + 2 > 0xFFFF) throw ToolError("a JPEG marker segment would exceed 65535 bytes");
    std::string out;
    out += static_cast<char>(0xFF);
    out += static_cast<char>(marker);
    putU16(out, static_cast<uint32_t>(payload.size() + 2));
    return out + payload;
}

std::string xmpSegment(const std::string& packet) {
    return segment(0xE1, std::string(kXmpSignature, sizeof kXmpSignature) + packet);
}

std::string isoSegment(const std::string& payload) {
    return segment(0xE2, std::string(kIsoSignature, sizeof kIsoSignature) + payload);
}

bool startsWith(const std::string& text, size_t at, const std::string& prefix) {
    return text.size() >= at + prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

// Where markers go in a JPEG file: after its SOI and any APP0 (JFIF) and
// APP1 EXIF markers, which readers look for first.
size_t insertionPoint(const std::string& jpeg, const char* what) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(jpeg[k]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) throw ToolError(std::string(what) + " is not a JPEG file");
    size_t at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF &&
           (byte(at + 1) == 0xE0 || (byte(at + 1) == 0xE1 && startsWith(jpeg, at + 4, std::string("Exif\0", 5))))) {
        const size_t length = (static_cast<size_t>(byte(at + 2)) << 8) | byte(at + 3);
        if (length < 2 || at + 2 + length > jpeg.size()) throw ToolError(std::string(what) + " has a broken marker");
        at += 2 + length;
    }
    return at;
}

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

bool allEqual(const std::array<double, 3>& v) { return v[0] == v[1] && v[1] == v[2]; }

const char kXmpHead[] =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"lumivex\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
const char kXmpTail[] =
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

}  // namespace

std::string primaryXmp(size_t gainMapLength) {
    return std::string(kXmpHead) +
           "  <rdf:Description rdf:about=\"\"\n"
           "    xmlns:Container=\"http://ns.google.com/photos/1.0/container/\"\n"
           "    xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\"\n"
           "    xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\"\n"
           "    hdrgm:Version=\"1.0\">\n"
           "   <Container:Directory>\n"
           "    <rdf:Seq>\n"
           "     <rdf:li rdf:parseType=\"Resource\">\n"
           "      <Container:Item Item:Semantic=\"Primary\" Item:Mime=\"image/jpeg\"/>\n"
           "     </rdf:li>\n"
           "     <rdf:li rdf:parseType=\"Resource\">\n"
           "      <Container:Item Item:Semantic=\"GainMap\" Item:Mime=\"image/jpeg\" Item:Length=\"" +
           std::to_string(gainMapLength) +
           "\"/>\n"
           "     </rdf:li>\n"
           "    </rdf:Seq>\n"
           "   </Container:Directory>\n"
           "  </rdf:Description>\n" +
           kXmpTail;
}

std::string gainMapXmp(const GainMapParameters& p) {
    // One value as an attribute; three that differ as an rdf:Seq.
    const std::pair<const char*, const std::array<double, 3>*> arrays[] = {
        {"GainMapMin", &p.minLog2}, {"GainMapMax", &p.maxLog2}, {"Gamma", &p.gamma},
        {"OffsetSDR", &p.offsetSdr}, {"OffsetHDR", &p.offsetHdr}};
    std::string attributes, elements;
    for (const auto& [name, values] : arrays) {
        if (p.channels == 1 || allEqual(*values)) {
            attributes += std::string("    hdrgm:") + name + "=\"" + number((*values)[0]) + "\"\n";
        } else {
            elements += std::string("   <hdrgm:") + name + ">\n    <rdf:Seq>\n";
            for (double v : *values) elements += "     <rdf:li>" + number(v) + "</rdf:li>\n";
            elements += std::string("    </rdf:Seq>\n   </hdrgm:") + name + ">\n";
        }
    }
    return std::string(kXmpHead) +
           "  <rdf:Description rdf:about=\"\"\n"
           "    xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\"\n"
           "    hdrgm:Version=\"1.0\"\n" +
           attributes + "    hdrgm:HDRCapacityMin=\"" + number(p.capacityMin) + "\"\n" +
           "    hdrgm:HDRCapacityMax=\"" + number(p.capacityMax) + "\"\n" +
           "    hdrgm:BaseRenditionIsHDR=\"False\"" +
           (elements.empty() ? "/>\n" : ">\n" + elements + "  </rdf:Description>\n") +
           kXmpTail;
}

std::string isoGainMapVersion() {
    std::string out;
    putU16(out, 0);  // minimum version
    putU16(out, 0);  // writer version
    return out;
}

std::string isoGainMapMetadata(const GainMapParameters& p) {
    std::string out = isoGainMapVersion();
    // Flags: bit 7 a map per channel, bit 6 the map is in the base image's
    // colour space.
    out += static_cast<char>((p.channels == 3 ? 0x80 : 0) | 0x40);
    putFraction(out, p.capacityMin);  // the base rendition's headroom
    putFraction(out, p.capacityMax);  // the alternate rendition's
    for (int c = 0; c < (p.channels == 3 ? 3 : 1); ++c) {
        putFraction(out, p.minLog2[c]);
        putFraction(out, p.maxLog2[c]);
        putFraction(out, p.gamma[c]);
        putFraction(out, p.offsetSdr[c]);  // the base offset
        putFraction(out, p.offsetHdr[c]);  // the alternate offset
    }
    return out;
}

std::string mpfIndex(size_t primaryLength, size_t gainMapLength, size_t gainMapOffset) {
    if (primaryLength > UINT32_MAX || gainMapLength > UINT32_MAX || gainMapOffset > UINT32_MAX)
        throw ToolError("the Ultra HDR file would exceed 4 GB, more than its MPF index can address");
    constexpr uint32_t kEntries = 3, kIfd = 8, kEntryData = kIfd + 2 + 12 * kEntries + 4;
    std::string out = "MM";
    putU16(out, 0x002A);
    putU32(out, kIfd);
    putU16(out, kEntries);
    putU16(out, 0xB000);  // MPFVersion, UNDEFINED[4] "0100"
    putU16(out, 7);
    putU32(out, 4);
    out += "0100";
    putU16(out, 0xB001);  // NumberOfImages, LONG
    putU16(out, 4);
    putU32(out, 1);
    putU32(out, 2);
    putU16(out, 0xB002);  // MPEntry, UNDEFINED[16 x 2] at kEntryData
    putU16(out, 7);
    putU32(out, 32);
    putU32(out, kEntryData);
    putU32(out, 0);  // no next IFD
    // The primary: a baseline MP primary image (type 0x030000), JPEG.
    putU32(out, 0x030000);
    putU32(out, static_cast<uint32_t>(primaryLength));
    putU32(out, 0);
    putU16(out, 0);
    putU16(out, 0);
    // The gain map: no MP type of its own.
    putU32(out, 0);
    putU32(out, static_cast<uint32_t>(gainMapLength));
    putU32(out, static_cast<uint32_t>(gainMapOffset));
    putU16(out, 0);
    putU16(out, 0);
    return out;
}

std::string primaryFromJpeg(const std::string& jpeg) {
    const auto byte = [&](size_t k) { return k < jpeg.size() ? static_cast<unsigned char>(jpeg[k]) : 0u; };
    if (byte(0) != 0xFF || byte(1) != 0xD8) return "";
    std::string out = jpeg.substr(0, 2);
    size_t at = 2;
    bool frame = false, scan = false;
    for (;;) {
        if (at + 1 >= jpeg.size()) return "";
        if (scan) {
            // Entropy-coded data: FF 00 is a stuffed FF, FF D0..D7 a restart
            // marker, FF FF fill; any other FF xx is the next marker.
            const unsigned b = byte(at), next = byte(at + 1);
            if (b != 0xFF || next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                out += jpeg[at];
                ++at;
                if (b == 0xFF) out += jpeg[at++];
                continue;
            }
            if (next == 0xFF) {
                ++at;
                continue;
            }
            scan = false;
        }
        if (byte(at) != 0xFF) return "";
        const unsigned marker = byte(at + 1);
        if (marker == 0xD9) return frame ? out + jpeg.substr(at, 2) : "";
        if (at + 4 > jpeg.size()) return "";
        const size_t length = (static_cast<size_t>(byte(at + 2)) << 8) | byte(at + 3);
        if (length < 2 || at + 2 + length > jpeg.size()) return "";
        const std::string whole = jpeg.substr(at, 2 + length);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Huffman-coded baseline, extended or progressive, three components.
            if ((marker != 0xC0 && marker != 0xC1 && marker != 0xC2) || length < 8 || byte(at + 9) != 3) return "";
            frame = true;
        }
        const bool xmp = marker == 0xE1 && (startsWith(jpeg, at + 4, std::string(kXmpSignature, sizeof kXmpSignature)) ||
                                            startsWith(jpeg, at + 4, "http://ns.adobe.com/xmp/extension/"));
        const bool mpf = marker == 0xE2 && startsWith(jpeg, at + 4, std::string("MPF\0", 4));
        const bool iso = marker == 0xE2 && startsWith(jpeg, at + 4, std::string(kIsoSignature, sizeof kIsoSignature));
        if (!xmp && !mpf && !iso) out += whole;
        at += 2 + length;
        if (marker == 0xDA) scan = true;
    }
}

std::string ultraHdrJpeg(const std::string& primary, const std::string& gainMap, const GainMapParameters& parameters) {
    const size_t mapAt = insertionPoint(gainMap, "the gain map");
    const std::string map = gainMap.substr(0, mapAt) + xmpSegment(gainMapXmp(parameters)) +
                            isoSegment(isoGainMapMetadata(parameters)) + gainMap.substr(mapAt);

    const size_t at = insertionPoint(primary, "the primary image");
    const std::string head = xmpSegment(primaryXmp(map.size())) + isoSegment(isoGainMapVersion());
    // The MPF segment's size does not depend on the numbers in it.
    const size_t mpfSize = segment(0xE2, "MPF" + std::string(1, '\0') + mpfIndex(0, 0, 0)).size();
    const size_t primaryLength = primary.size() + head.size() + mpfSize;
    const size_t tiffHeader = at + head.size() + 4 + 4;  // marker and length, "MPF\0"
    const std::string mpf =
        segment(0xE2, "MPF" + std::string(1, '\0') + mpfIndex(primaryLength, map.size(), primaryLength - tiffHeader));
    return primary.substr(0, at) + head + mpf + primary.substr(at) + map;
}

}  // namespace lumivex::tool
