#include "testing/ultra_hdr_decoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <stdexcept>

#include "media/jpeg_encoding.h"

namespace lumivex::tool::test {
namespace {

unsigned byteAt(const std::string& s, size_t k) {
    if (k >= s.size()) throw std::runtime_error("truncated");
    return static_cast<unsigned char>(s[k]);
}

// TIFF numbers in either byte order.
struct Tiff {
    const std::string& data;
    bool big;
    uint32_t u16(size_t k) const {
        return big ? (byteAt(data, k) << 8) | byteAt(data, k + 1) : (byteAt(data, k + 1) << 8) | byteAt(data, k);
    }
    uint32_t u32(size_t k) const {
        return big ? (u16(k) << 16) | u16(k + 2) : (u16(k + 2) << 16) | u16(k);
    }
};

const char kXmp[] = "http://ns.adobe.com/xap/1.0/";

std::string xmpOf(const std::string& jpeg) {
    for (const JpegSegment& s : jpegSegments(jpeg))
        if (s.marker == 0xE1 && s.payload.compare(0, sizeof kXmp, std::string(kXmp, sizeof kXmp)) == 0)
            return s.payload.substr(sizeof kXmp);
    return "";
}

// hdrgm:NAME as an attribute (one value for the three channels) or as an
// rdf:Seq of three.
std::array<double, 3> hdrgmValues(const std::string& xmp, const std::string& name) {
    std::smatch m;
    if (std::regex_search(xmp, m, std::regex("hdrgm:" + name + "=\"([^\"]*)\""))) {
        const double v = std::stod(m[1]);
        return {v, v, v};
    }
    if (std::regex_search(xmp, m, std::regex("<hdrgm:" + name + ">([\\s\\S]*?)</hdrgm:" + name + ">"))) {
        const std::string seq = m[1];
        std::array<double, 3> v{};
        int n = 0;
        const std::regex li("<rdf:li>([^<]*)</rdf:li>");
        for (auto it = std::sregex_iterator(seq.begin(), seq.end(), li); it != std::sregex_iterator() && n < 3; ++it)
            v[n++] = std::stod((*it)[1]);
        if (n != 3) throw std::runtime_error("hdrgm:" + name + " has not three values");
        return v;
    }
    throw std::runtime_error("no hdrgm:" + name);
}

}  // namespace

double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

std::vector<JpegSegment> jpegSegments(const std::string& jpeg) {
    if (byteAt(jpeg, 0) != 0xFF || byteAt(jpeg, 1) != 0xD8) throw std::runtime_error("not a JPEG");
    std::vector<JpegSegment> segments;
    size_t at = 2;
    for (;;) {
        if (byteAt(jpeg, at) != 0xFF) throw std::runtime_error("no marker where one belongs");
        const unsigned char marker = static_cast<unsigned char>(byteAt(jpeg, at + 1));
        if (marker == 0xDA || marker == 0xD9) return segments;
        const size_t length = (byteAt(jpeg, at + 2) << 8) | byteAt(jpeg, at + 3);
        if (length < 2 || at + 2 + length > jpeg.size()) throw std::runtime_error("broken segment");
        segments.push_back({marker, jpeg.substr(at + 4, length - 2)});
        at += 2 + length;
    }
}

UltraHdrFile readUltraHdr(const std::string& bytes) {
    // The MPF index: its offsets count from the TIFF header after "MPF\0".
    size_t at = 2, tiffAt = 0;
    std::string mpf;
    for (const JpegSegment& s : jpegSegments(bytes)) {
        if (s.marker == 0xE2 && s.payload.compare(0, 4, std::string("MPF\0", 4)) == 0) {
            mpf = s.payload.substr(4);
            tiffAt = at + 8;
        }
        at += 4 + s.payload.size();
    }
    if (mpf.empty()) throw std::runtime_error("no MPF index");
    const Tiff t{mpf, mpf.compare(0, 2, "MM") == 0};
    const uint32_t ifd = t.u32(4), count = t.u16(ifd);
    uint32_t images = 0, entries = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const size_t e = ifd + 2 + 12 * static_cast<size_t>(k);
        if (t.u16(e) == 0xB001) images = t.u32(e + 8);
        if (t.u16(e) == 0xB002) entries = t.u32(e + 8);
    }
    if (images != 2 || entries == 0) throw std::runtime_error("the MPF index does not list two images");
    const uint32_t primaryLength = t.u32(entries + 4);
    const uint32_t mapLength = t.u32(entries + 16 + 4), mapOffset = t.u32(entries + 16 + 8);
    if (tiffAt + mapOffset + static_cast<size_t>(mapLength) > bytes.size())
        throw std::runtime_error("the gain map lies past the end");

    UltraHdrFile file;
    file.primaryJpeg = bytes.substr(0, primaryLength);
    file.gainMapJpeg = bytes.substr(tiffAt + mapOffset, mapLength);
    file.primaryXmp = xmpOf(file.primaryJpeg);
    file.gainMapXmp = xmpOf(file.gainMapJpeg);
    GainMapXmp& p = file.parameters;
    p.minLog2 = hdrgmValues(file.gainMapXmp, "GainMapMin");
    p.maxLog2 = hdrgmValues(file.gainMapXmp, "GainMapMax");
    p.gamma = hdrgmValues(file.gainMapXmp, "Gamma");
    p.offsetSdr = hdrgmValues(file.gainMapXmp, "OffsetSDR");
    p.offsetHdr = hdrgmValues(file.gainMapXmp, "OffsetHDR");
    p.capacityMin = hdrgmValues(file.gainMapXmp, "HDRCapacityMin")[0];
    p.capacityMax = hdrgmValues(file.gainMapXmp, "HDRCapacityMax")[0];
    file.base = decodeJpeg(file.primaryJpeg, "the primary image");
    file.map = decodeJpeg(file.gainMapJpeg, "the gain map");
    return file;
}

double gainWeight(const GainMapXmp& p, double headroom) {
    return std::clamp((std::log2(headroom) - p.capacityMin) / (p.capacityMax - p.capacityMin), 0.0, 1.0);
}

std::array<double, 3> lightAtHeadroom(const UltraHdrFile& file, uint32_t x, uint32_t y, double headroom) {
    const GainMapXmp& p = file.parameters;
    const double w = gainWeight(p, headroom);
    // The map's coordinates of the pixel's centre.
    const auto position = [](uint32_t i, uint32_t size, uint32_t mapSize, uint32_t& i0, uint32_t& i1, double& f) {
        const double u = std::clamp((i + 0.5) * mapSize / size - 0.5, 0.0, mapSize - 1.0);
        i0 = static_cast<uint32_t>(std::floor(u));
        i1 = std::min(i0 + 1, mapSize - 1);
        f = u - i0;
    };
    uint32_t x0, x1, y0, y1;
    double fx, fy;
    position(x, file.base.width, file.map.width, x0, x1, fx);
    position(y, file.base.height, file.map.height, y0, y1, fy);
    std::array<double, 3> light{};
    for (int c = 0; c < 3; ++c) {
        const auto m = [&](uint32_t mx, uint32_t my) { return file.map.at(mx, my, c) / 255.0; };
        const double recovery =
            (1 - fy) * ((1 - fx) * m(x0, y0) + fx * m(x1, y0)) + fy * ((1 - fx) * m(x0, y1) + fx * m(x1, y1));
        const double logBoost = p.minLog2[c] + (p.maxLog2[c] - p.minLog2[c]) * std::pow(recovery, 1 / p.gamma[c]);
        const double sdr = srgbDecode(file.base.at(x, y, c) / 255.0);
        light[c] = (sdr + p.offsetSdr[c]) * std::exp2(logBoost * w) - p.offsetHdr[c];
    }
    return light;
}

}  // namespace lumivex::tool::test
