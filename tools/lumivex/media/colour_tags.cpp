#include "media/colour_tags.h"

#include <lcms2.h>

#include <cstring>
#include <vector>

#include "lumivex.h"
#include "media/hdr_rendition.h"

namespace lumivex::tool {

PictureEncoding encodingOfGamut(int gamut) {
    return gamut == LUMIVEX_GAMUT_P3        ? PictureEncoding::DisplayP3
           : gamut == LUMIVEX_GAMUT_SMPTE_C ? PictureEncoding::SmpteC
                                            : PictureEncoding::Srgb;
}

namespace {

// An RGB profile of the gamut `gamut`'s primaries, D65 and the sRGB curve,
// named `name`, in ICC bytes.
std::vector<unsigned char> srgbCurveProfile(int gamut, const char* name) {
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY d65 = {0.3127, 0.3290, 1};
    const Chromaticities c = chromaticitiesOfGamut(gamut);
    const cmsCIExyYTRIPLE primaries = {{c.rx, c.ry, 1}, {c.gx, c.gy, 1}, {c.bx, c.by, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    std::vector<unsigned char> bytes;
    cmsUInt32Number size = 0;
    if (profile != nullptr) {
        cmsMLU* description = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(description, "en", "US", name);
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
    static const std::vector<unsigned char> srgb = srgbCurveProfile(LUMIVEX_GAMUT_BT709, "sRGB");
    static const std::vector<unsigned char> p3 = srgbCurveProfile(LUMIVEX_GAMUT_P3, "Display P3");
    static const std::vector<unsigned char> smpteC = srgbCurveProfile(LUMIVEX_GAMUT_SMPTE_C, "SMPTE-C");
    return encoding == PictureEncoding::DisplayP3 ? p3 : encoding == PictureEncoding::SmpteC ? smpteC : srgb;
}

VideoColourTags sdrVideoTags(int gamut, bool rgb) {
    VideoColourTags tags;
    tags.primaries = gamut == LUMIVEX_GAMUT_P3 ? 12 : gamut == LUMIVEX_GAMUT_SMPTE_C ? 6 : 1;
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
    // cICP: the primaries (1 BT.709, 6 SMPTE 170M, 12 P3 D65), the sRGB transfer (13), RGB
    // (matrix 0) in full range. libpng 1.6.39 has no call for it, so it goes
    // out as an unknown chunk, placed after IHDR as cICP must be.
    png_byte cicpName[5] = {'c', 'I', 'C', 'P', 0};
    const int primaries = encoding == PictureEncoding::DisplayP3 ? 12 : encoding == PictureEncoding::SmpteC ? 6 : 1;
    png_byte cicp[4] = {static_cast<png_byte>(primaries), 13, 0, 1};
    png_unknown_chunk chunk{};
    std::memcpy(chunk.name, cicpName, sizeof cicpName);
    chunk.data = cicp;
    chunk.size = sizeof cicp;
    chunk.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, cicpName, 1);
    png_set_unknown_chunks(png, info, &chunk, 1);  // copies the data
    switch (encoding) {
        case PictureEncoding::Srgb:
            png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
            break;
        case PictureEncoding::DisplayP3: {
            const std::vector<unsigned char>& profile = iccProfileOf(encoding);
            if (!profile.empty())
                png_set_iCCP(png, info, "Display P3", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                             static_cast<png_uint_32>(profile.size()));
            break;
        }
        case PictureEncoding::SmpteC: {
            const std::vector<unsigned char>& profile = iccProfileOf(encoding);
            if (!profile.empty())
                png_set_iCCP(png, info, "SMPTE-C", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                             static_cast<png_uint_32>(profile.size()));
            break;
        }
    }
}

}  // namespace lumivex::tool
