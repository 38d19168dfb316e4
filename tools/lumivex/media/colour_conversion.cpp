#include "media/colour_conversion.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "media/gamut_table.h"
#include "media/hdr_rendition.h"
#include "support/tool_error.h"

namespace lumivex::tool {
namespace {

struct Profile {
    cmsHPROFILE handle = nullptr;
    ~Profile() {
        if (handle != nullptr) cmsCloseProfile(handle);
    }
};

// The xy chromaticities of the primaries cICP names (H.273): a gamut of the
// tool's table, or BT.2020.
std::optional<cmsCIExyYTRIPLE> cicpPrimaries(uint8_t code) {
    const GamutRow* gamut = gamutRowOfCicp(code);
    if (gamut == nullptr && code != 9) return std::nullopt;
    const Chromaticities c = gamut != nullptr ? gamut->primaries : bt2020Chromaticities();
    return cmsCIExyYTRIPLE{{c.rx, c.ry, 1}, {c.gx, c.gy, 1}, {c.bx, c.by, 1}};
}

// The decoding curve cICP names (H.273), or null for those left alone (PQ, HLG).
cmsToneCurve* cicpTransfer(uint8_t code) {
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    const double bt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
    switch (code) {
        case 13: return cmsBuildParametricToneCurve(nullptr, 4, srgb);
        case 1: case 6: case 14: case 15: return cmsBuildParametricToneCurve(nullptr, 4, bt709);
        case 8: return cmsBuildGamma(nullptr, 1.0);
        case 4: return cmsBuildGamma(nullptr, 2.2);
        case 5: return cmsBuildGamma(nullptr, 2.8);
        default: return nullptr;
    }
}

cmsHPROFILE rgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// True when the transform moves no colour of a coarse grid by an 8-bit code
// or more: the picture is sRGB already (sRGB profiles of other makers differ
// from Little CMS's own by up to half a code in the primaries).
bool isIdentity(cmsHTRANSFORM transform, bool grey) {
    for (int r = 0; r <= 4; ++r)
        for (int g = 0; g <= 4; ++g)
            for (int b = 0; b <= 4; ++b) {
                if (grey && (g != r || b != r)) continue;
                const uint16_t in[3] = {static_cast<uint16_t>(r * 65535 / 4), static_cast<uint16_t>(g * 65535 / 4),
                                        static_cast<uint16_t>(b * 65535 / 4)};
                uint16_t out[3];
                cmsDoTransform(transform, in, out, 1);
                for (int k = 0; k < 3; ++k)
                    if (std::abs(int{in[k]} - int{out[k]}) >= 257) return false;
            }
    return true;
}

uint32_t bigEndianWord(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The samples an ICC colour space signature describes, in words.
std::string spaceName(uint32_t signature) {
    switch (signature) {
        case 0x52474220: return "RGB";    // 'RGB '
        case 0x434D594B: return "CMYK";   // 'CMYK'
        case 0x47524159: return "grey";   // 'GRAY'
        case 0x4C616220: return "Lab";    // 'Lab '
        case 0x58595A20: return "XYZ";    // 'XYZ '
        case 0x59436272: return "YCbCr";  // 'YCbr'
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "colour space 0x%08X", static_cast<unsigned>(signature));
            return text;
        }
    }
}

// Why the embedded profile cannot be used for samples of `wanted` (an ICC
// colour space signature), from its 128-byte header; empty when it can be
// given to Little CMS. The signature is read as the number it is: a value
// outside the names Little CMS knows is no enumeration of its.
std::string headerFault(const std::vector<uint8_t>& icc, uint32_t wanted) {
    if (icc.size() < 128) return "its ICC profile is truncated (" + std::to_string(icc.size()) + " bytes)";
    if (bigEndianWord(icc.data() + 36) != 0x61637370)  // 'acsp'
        return "its ICC profile is not an ICC profile (no 'acsp' signature)";
    if (const uint32_t declared = bigEndianWord(icc.data()); declared > icc.size())
        return "its ICC profile is truncated (" + std::to_string(icc.size()) + " of " + std::to_string(declared) +
               " bytes)";
    if (const uint32_t space = bigEndianWord(icc.data() + 16); space != wanted)
        return "its ICC profile is for " + spaceName(space) + ", not " + spaceName(wanted) + " samples";
    return "";
}

// Little CMS's optimised transform from 8-bit samples, when it is as exact
// as the unoptimised one: for two matrix-and-curve profiles it is a matrix
// between two curves in 14-bit fixed point, several times faster. Tried on
// every colour of a grid of 8-bit codes (the saturated ones among them);
// null when it misses one by a quarter of an 8-bit code or more (table-based
// profiles, which it resamples coarsely).
void* agreeingEightBitTransform(cmsHPROFILE source, cmsHPROFILE srgb, cmsHTRANSFORM exact) {
    cmsHTRANSFORM fast =
        cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_16, cmsGetHeaderRenderingIntent(source), 0);
    if (fast == nullptr) return nullptr;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                const uint8_t in8[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
                const uint16_t in16[3] = {static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
                                          static_cast<uint16_t>(b * 257)};
                uint16_t a[3], e[3];
                cmsDoTransform(fast, in8, a, 1);
                cmsDoTransform(exact, in16, e, 1);
                for (int k = 0; k < 3; ++k)
                    if (std::abs(int{a[k]} - int{e[k]}) * 4 >= 257) {
                        cmsDeleteTransform(fast);
                        return nullptr;
                    }
            }
    return fast;
}

std::string profileName(cmsHPROFILE profile) {
    char text[256] = "";
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    // The description comes from the file: quoted as any text from a file is.
    return printable(text);
}

}  // namespace

SrgbConversion::~SrgbConversion() {
    if (transform_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
    if (eightBit_ != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(eightBit_));
}

std::unique_ptr<SrgbConversion> SrgbConversion::make(const PictureColour& colour, const std::string& name) {
    std::unique_ptr<SrgbConversion> conversion(new SrgbConversion());
    conversion->channels_ = colour.cmyk ? 4 : 3;
    conversion->grey_ = colour.grey && !colour.cmyk;
    conversion->inverted_ = colour.invertedCmyk;
    // One line per picture: a profile that is not used, and what is done instead.
    std::string unused;
    const auto note = [&](const std::string& what) {
        warnOnce("colour:" + name, name + ": " + (unused.empty() ? what : unused + "; " + what));
    };
    Profile source;
    std::string from;
    if (colour.cicp && !colour.cmyk) {
        // cICP comes first: it says how the samples are coded, above any profile.
        const auto [primaries, transfer, matrix, full] = *colour.cicp;
        if (primaries == 1 && transfer == 13) return nullptr;
        const std::optional<cmsCIExyYTRIPLE> xy = cicpPrimaries(primaries);
        cmsToneCurve* curve = cicpTransfer(transfer);
        if (!xy || curve == nullptr || matrix != 0 || full != 1) {
            if (curve != nullptr) cmsFreeToneCurve(curve);
            note("cICP " + std::to_string(primaries) + "/" + std::to_string(transfer) + "/" + std::to_string(matrix) +
                 "/" + std::to_string(full) + " is not converted; the samples are read as sRGB");
            return nullptr;
        }
        const cmsCIExyY d65 = {0.3127, 0.3290, 1};
        source.handle = rgbProfile(d65, *xy, curve);
        from = "its cICP colour description (primaries " + std::to_string(primaries) + ", transfer " +
               std::to_string(transfer) + ")";
    } else if (!colour.icc.empty() || !colour.iccFault.empty()) {
        // Grey samples, copied into R, G and B, go through an RGB profile as
        // well as through a grey one.
        if (conversion->grey_ && colour.icc.size() >= 20 && bigEndianWord(colour.icc.data() + 16) == 0x52474220)
            conversion->grey_ = false;
        const uint32_t wanted = colour.cmyk ? 0x434D594B : conversion->grey_ ? 0x47524159 : 0x52474220;
        unused = colour.iccFault.empty() ? headerFault(colour.icc, wanted) : colour.iccFault;
        if (unused.empty()) {
            source.handle =
                cmsOpenProfileFromMem(colour.icc.data(), static_cast<cmsUInt32Number>(colour.icc.size()));
            if (source.handle == nullptr) unused = "its ICC profile cannot be read";
        }
        if (!unused.empty()) unused += ": not used";
        if (source.handle != nullptr) from = "its ICC profile '" + profileName(source.handle) + "'";
    }
    if (source.handle == nullptr) {
        if (colour.cmyk) {
            note("CMYK without a profile it can use, converted to sRGB as R = (1 - C)(1 - K), G = (1 - M)(1 - K), "
                 "B = (1 - Y)(1 - K)");
            return conversion;
        }
        if (colour.srgb || (!colour.fileGamma && !colour.chromaticities)) {
            if (!unused.empty()) note(std::string("the samples are read as sRGB") + (colour.srgb ? ", as its sRGB chunk says" : ""));
            return nullptr;
        }
        cmsCIExyY white = {0.3127, 0.3290, 1};
        cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
        if (colour.chromaticities) {
            const auto& c = *colour.chromaticities;
            white = {c[0], c[1], 1};
            primaries = {{c[2], c[3], 1}, {c[4], c[5], 1}, {c[6], c[7], 1}};
        }
        cmsToneCurve* curve = colour.fileGamma ? cmsBuildGamma(nullptr, 1.0 / *colour.fileGamma)
                                               : cicpTransfer(13);
        source.handle = rgbProfile(white, primaries, curve);
        from = std::string("its ") + (colour.fileGamma ? "gAMA" : "") +
               (colour.fileGamma && colour.chromaticities ? " and " : "") + (colour.chromaticities ? "cHRM" : "") +
               " chunk" + (colour.fileGamma && colour.chromaticities ? "s" : "");
        if (source.handle == nullptr) {
            note("Little CMS cannot make a profile of " + from + "; the samples are read as sRGB");
            return nullptr;
        }
    }
    Profile srgb{cmsCreate_sRGBProfile()};
    // Without optimisation Little CMS evaluates the profiles' curves and
    // matrices in floating point for every colour; its optimised 16-bit
    // transforms go through a coarse table and miss saturated colours by
    // several 8-bit codes.
    const cmsUInt32Number inFormat = colour.cmyk ? TYPE_CMYK_16 : conversion->grey_ ? TYPE_GRAY_16 : TYPE_RGB_16;
    cmsHTRANSFORM transform = cmsCreateTransform(source.handle, inFormat, srgb.handle, TYPE_RGB_16,
                                                 cmsGetHeaderRenderingIntent(source.handle), cmsFLAGS_NOOPTIMIZE);
    if (transform == nullptr) {
        note("Little CMS cannot convert " + from + " to sRGB; the samples are read as sRGB");
        return nullptr;
    }
    conversion->transform_ = transform;
    if (!colour.cmyk && isIdentity(transform, conversion->grey_)) return nullptr;
    if (!colour.cmyk && !conversion->grey_)
        conversion->eightBit_ = agreeingEightBitTransform(source.handle, srgb.handle, transform);
    note("converted to sRGB from " + from);
    return conversion;
}

void SrgbConversion::convert(const uint16_t* in, uint32_t inMax, uint16_t* rgb, uint32_t width) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(channels_);
    scratch_.resize(count);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t v = static_cast<uint32_t>((uint64_t{in[k]} * 65535 + inMax / 2) / inMax);
        scratch_[k] = static_cast<uint16_t>(inverted_ ? 65535 - v : v);
    }
    if (eightBit_ != nullptr && inMax == 255) {
        bytes_.resize(count);
        for (size_t k = 0; k < count; ++k) bytes_[k] = static_cast<uint8_t>(in[k]);
        cmsDoTransform(static_cast<cmsHTRANSFORM>(eightBit_), bytes_.data(), rgb, width);
        return;
    }
    if (transform_ != nullptr) {
        if (grey_)  // R, G and B are the same: the profile takes one of them
            for (uint32_t x = 0; x < width; ++x) scratch_[x] = scratch_[3 * static_cast<size_t>(x)];
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), scratch_.data(), rgb, width);
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        const uint16_t* p = scratch_.data() + 4 * static_cast<size_t>(x);
        const double k = 1 - p[3] / 65535.0;
        for (int c = 0; c < 3; ++c)
            rgb[3 * x + static_cast<uint32_t>(c)] = static_cast<uint16_t>(std::lround((1 - p[c] / 65535.0) * k * 65535));
    }
}

}  // namespace lumivex::tool
