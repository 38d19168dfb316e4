// The one HDR encoder of the tool, for pictures and for clips alike:
// BT.2020 light (cd/m^2) to full-range R'G'B' codes of the transfer, and
// the light levels of what it encoded (the light after the transfer's clip).
#pragma once

#include <array>
#include <cstdint>

#include "media/hdr_rendition.h"

namespace lumivex::tool {

// The light of a picture, or of part of one, as encoded: its brightest
// channel, the sum over its pixels of each one's brightest channel
// (cd/m^2), and what the transfer clipped (clipped.of counts the pixels).
struct PictureLight {
    double brightest = 0, sum = 0;
    ClippedLight clipped;
    void add(const PictureLight& other);
};

// The full scale of the codes of a clip's frames: the writer takes 16-bit
// samples and converts them to the stream's 10 bits.
constexpr uint16_t kHdrFrameMaxCode = 65535;

class HdrEncoder {
public:
    // Codes 0..maxCode: kHdrMaxCode for the pictures (12 bits),
    // kHdrFrameMaxCode for a clip's frames.
    explicit HdrEncoder(HdrTransfer transfer, uint16_t maxCode = kHdrMaxCode)
        : transfer_(transfer), maxCode_(maxCode) {}
    HdrTransfer transfer() const { return transfer_; }

    // One pixel's BT.2020 light into three codes, counted in nothing.
    void encodeSignals(const std::array<double, 3>& nits, uint16_t* codes) const;
    // Counts one pixel's light, as encoded, into `light`.
    void measure(const std::array<double, 3>& nits, PictureLight& light) const;

    // Encodes one pixel into three codes and counts its light in the
    // picture being encoded.
    void encode(const std::array<double, 3>& nits, uint16_t* codes);
    // Ends a picture: its mean of the pixels' largest channels counts
    // towards maxFrameAverageLight().
    void endPicture();
    // The largest channel of any pixel encoded, and the largest mean over a
    // picture of each pixel's largest channel (cd/m^2).
    double maxContentLight() const;
    double maxFrameAverageLight() const { return maxFall_; }
    ClippedLight clipped() const;

private:
    HdrTransfer transfer_;
    uint16_t maxCode_;
    PictureLight picture_;  // of the picture being encoded
    double maxCll_ = 0, maxFall_ = 0;  // of the pictures ended
    ClippedLight clipped_;
};

}  // namespace lumivex::tool
