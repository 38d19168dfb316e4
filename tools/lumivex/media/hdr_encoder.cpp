#include "media/hdr_encoder.h"

#include <algorithm>
#include <cmath>

namespace lumivex::tool {

void PictureLight::add(const PictureLight& other) {
    brightest = std::max(brightest, other.brightest);
    sum += other.sum;
    clipped.add(other.clipped);
}

void HdrEncoder::encodeSignals(const std::array<double, 3>& nits, uint16_t* codes) const {
    // Light the panel emits is never negative; a BT.2020 conversion of an
    // in-gamut colour is not either, but rounding may graze below 0. The
    // signals of both transfers lie within 0..1; the clamp only guards it.
    const std::array<double, 3> signal = hdrSignals(transfer_, nits);
    for (int c = 0; c < 3; ++c)
        codes[c] = static_cast<uint16_t>(std::lround(std::clamp(signal[c], 0.0, 1.0) * maxCode_));
}

void HdrEncoder::measure(const std::array<double, 3>& nits, PictureLight& light) const {
    const EncodedLight written = lightAsEncoded(transfer_, nits);
    const double top = std::max({written.nits[0], written.nits[1], written.nits[2]});
    light.brightest = std::max(light.brightest, top);
    light.sum += top;
    ++light.clipped.of;
    if (written.clipped) {
        ++light.clipped.pixels;
        light.clipped.brightest = std::max(light.clipped.brightest, std::max({nits[0], nits[1], nits[2]}));
    }
}

void HdrEncoder::encode(const std::array<double, 3>& nits, uint16_t* codes) {
    encodeSignals(nits, codes);
    measure(nits, picture_);
}

void HdrEncoder::endPicture() {
    if (picture_.clipped.of > 0)
        maxFall_ = std::max(maxFall_, picture_.sum / static_cast<double>(picture_.clipped.of));
    maxCll_ = std::max(maxCll_, picture_.brightest);
    clipped_.add(picture_.clipped);
    picture_ = PictureLight{};
}

double HdrEncoder::maxContentLight() const { return std::max(maxCll_, picture_.brightest); }

ClippedLight HdrEncoder::clipped() const {
    ClippedLight all = clipped_;
    all.add(picture_.clipped);
    return all;
}

}  // namespace lumivex::tool
