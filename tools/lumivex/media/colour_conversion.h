// Pictures' own colour information (embedded ICC profiles, PNG gAMA, cHRM,
// sRGB and cICP chunks, CMYK JPEGs) and their conversion to sRGB through
// Little CMS, before the histogram and the LUT see them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivex::tool {

// What a picture file says about its colours.
struct PictureColour {
    std::vector<uint8_t> icc;                         // an embedded ICC profile
    std::string iccFault;                             // why a profile the file holds could not be taken out
    bool grey = false;                                // grey samples, copied into R, G and B
    bool srgb = false;                                // PNG sRGB chunk
    std::optional<double> fileGamma;                  // PNG gAMA (0.45455 for 1/2.2)
    std::optional<std::array<double, 8>> chromaticities;  // PNG cHRM: white, red, green, blue x y
    std::optional<std::array<uint8_t, 4>> cicp;       // PNG cICP: primaries, transfer, matrix, full range
    bool cmyk = false;                                // four channels C, M, Y, K
    bool invertedCmyk = false;                        // Adobe's CMYK JPEGs: 0 is full ink
};

// Turns rows of a picture's samples into 16-bit sRGB.
class SrgbConversion {
public:
    ~SrgbConversion();
    SrgbConversion(const SrgbConversion&) = delete;
    SrgbConversion& operator=(const SrgbConversion&) = delete;

    // A conversion for the picture `name`, or null when its colours are
    // sRGB already (no information, an sRGB chunk or cICP, or a profile
    // that maps every colour onto itself). The first of cICP, an ICC
    // profile, the sRGB chunk and gAMA or cHRM decides. Says on stderr, once
    // per picture and in one line, what it converts from, and a profile it
    // cannot use (unreadable, truncated, for other samples) and what it
    // does instead. Each colour is converted as Little CMS computes it in
    // floating point, without its 16-bit table, or for 8-bit RGB samples by
    // its 8-bit matrix transform where that agrees within a quarter code.
    static std::unique_ptr<SrgbConversion> make(const PictureColour& colour, const std::string& name);

    // `width` pixels of 3 (RGB, or grey copied into R, G and B) or 4 (CMYK)
    // interleaved samples from 0 to inMax, to 16-bit RGB.
    void convert(const uint16_t* in, uint32_t inMax, uint16_t* rgb, uint32_t width);
    int channels() const { return channels_; }

private:
    SrgbConversion() = default;
    void* transform_ = nullptr;  // cmsHTRANSFORM; null: CMYK by the plain formula
    void* eightBit_ = nullptr;   // cmsHTRANSFORM from 8-bit samples, where it agrees with transform_
    std::vector<uint8_t> bytes_;
    int channels_ = 3;
    bool grey_ = false;  // one channel of the three goes through the profile
    bool inverted_ = false;
    std::vector<uint16_t> scratch_;
};

}  // namespace lumivex::tool
