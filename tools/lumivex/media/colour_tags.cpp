#include "media/colour_tags.h"

#include <lcms2.h>

#include <cstddef>
#include <cstring>
#include <vector>


namespace lumivex::tool {

PictureEncoding encodingOfGamut(int gamut) { return {gamutRow(gamut).code}; }

namespace {

// An RGB profile of the gamut's primaries, D65 and the sRGB curve, named by
// its encodingName, in ICC bytes.
std::vector<unsigned char> srgbCurveProfile(const GamutRow& gamut) {
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY d65 = {0.3127, 0.3290, 1};
    const Chromaticities& c = gamut.primaries;
    const cmsCIExyYTRIPLE primaries = {{c.rx, c.ry, 1}, {c.gx, c.gy, 1}, {c.bx, c.by, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    std::vector<unsigned char> bytes;
    cmsUInt32Number size = 0;
    if (profile != nullptr) {
        cmsMLU* description = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(description, "en", "US", gamut.encodingName);
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
        cmsMLUfree(description);
        if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
            bytes.resize(size);
            if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
        }
        cmsCloseProfile(profile);
    }
    return bytes;
}

}  // namespace

const std::vector<unsigned char>& iccProfileOf(PictureEncoding encoding) {
    // One profile per row of the table, made once, in table order.
    static const std::vector<std::vector<unsigned char>> profiles = [] {
        std::vector<std::vector<unsigned char>> all;
        for (const GamutRow& row : kGamutTable) all.push_back(srgbCurveProfile(row));
        return all;
    }();
    return profiles[static_cast<size_t>(&encoding.row() - kGamutTable)];
}

VideoColourTags sdrVideoTags(int gamut, bool rgb) {
    VideoColourTags tags;
    tags.primaries = gamutRow(gamut).cicpPrimaries;
    tags.transfer = 13;
    tags.matrix = rgb ? 0 : 1;
    tags.fullRange = rgb;
    return tags;
}

VideoColourTags hdrVideoTags(bool hlg) {
    VideoColourTags tags;
    tags.primaries = 9;
    tags.transfer = hlg ? 18 : 16;
    tags.matrix = 9;
    tags.fullRange = false;
    return tags;
}

void tagPng(png_structp png, png_infop info, PictureEncoding encoding) {
    // cICP: the gamut's primaries, the sRGB transfer (13), RGB (matrix 0) in
    // full range. libpng 1.6.39 has no call for it, so it goes
    // out as an unknown chunk, placed after IHDR as cICP must be.
    png_byte cicpName[5] = {'c', 'I', 'C', 'P', 0};
    const GamutRow& gamut = encoding.row();
    png_byte cicp[4] = {static_cast<png_byte>(gamut.cicpPrimaries), 13, 0, 1};
    png_unknown_chunk chunk{};
    std::memcpy(chunk.name, cicpName, sizeof cicpName);
    chunk.data = cicp;
    chunk.size = sizeof cicp;
    chunk.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, cicpName, 1);
    png_set_unknown_chunks(png, info, &chunk, 1);  // copies the data
    if (gamut.pngSrgbChunk) {
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        return;
    }
    const std::vector<unsigned char>& profile = iccProfileOf(encoding);
    if (!profile.empty())
        png_set_iCCP(png, info, gamut.encodingName, PNG_COMPRESSION_TYPE_BASE, profile.data(),
                     static_cast<png_uint_32>(profile.size()));
}

}  // namespace lumivex::tool
