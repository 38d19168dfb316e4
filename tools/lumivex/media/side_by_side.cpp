#include "media/side_by_side.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "media/bitmap_font.h"
#include "media/srgb.h"
#include "support/number_text.h"

namespace lumivex::tool {

std::vector<uint16_t> sdrOnRaisedDisplayTable(uint32_t maxValue, double headroom) {
    const double scale = 1.0 / std::max(headroom, 1.0);
    // Every input code maps to one output code: tabulate.
    std::vector<uint16_t> table(maxValue + 1);
    for (uint32_t v = 0; v <= maxValue; ++v) {
        const double linear = srgbToLinear(static_cast<double>(v) / maxValue) * scale;
        table[v] = static_cast<uint16_t>(std::lround(linearToSrgb(linear) * 255.0));
    }
    return table;
}

uint32_t sideBySideGap(uint32_t width) { return std::max<uint32_t>(2, width / 100); }

void sideBySideRow(const uint16_t* original, const uint16_t* lutOutput, uint32_t width,
                   const std::vector<uint16_t>& sdr, uint16_t* out) {
    const size_t samples = static_cast<size_t>(width) * 3;
    const size_t rightStart = (static_cast<size_t>(width) + sideBySideGap(width)) * 3;
    for (size_t k = 0; k < samples; ++k) {
        out[k] = sdr[original[k]];
        out[rightStart + k] = eightBitCode(lutOutput[k]);
    }
    for (size_t k = samples; k < rightStart; ++k) out[k] = 0;
}

HdrSideBySideLayout hdrSideBySideLayout(uint32_t width, uint32_t height) {
    HdrSideBySideLayout layout;
    layout.half = width;
    layout.gap = sideBySideGap(width);
    layout.scale = labelScale(width);
    layout.band = 9 * layout.scale;
    layout.width = 2 * width + layout.gap;
    layout.height = height + layout.band;
    return layout;
}

HdrPicture labelledHdrSideBySide(const HdrSideBySideLayout& layout, const std::string& leftLabel,
                                 const std::string& rightLabel, const uint16_t colour[3]) {
    HdrPicture picture;
    picture.width = layout.width;
    picture.height = layout.height;
    picture.codes.assign(static_cast<size_t>(layout.width) * layout.height * 3, 0);
    const uint32_t s = layout.scale, rightStart = layout.half + layout.gap;
    drawText(picture.codes, layout.width, layout.height, s, s, s, leftLabel, colour, 0, layout.half);
    drawText(picture.codes, layout.width, layout.height, rightStart + s, s, s, rightLabel, colour, rightStart,
             layout.width);
    return picture;
}

uint32_t labelScale(uint32_t halfWidth) { return std::clamp<uint32_t>(halfWidth / (2 * textWidth("x", 1) * 25), 1, 8); }

LabelBox labelBox(const std::string& text, uint32_t halfLeft, uint32_t halfWidth, uint32_t height, uint32_t scale) {
    // textWidth counts a space after the last glyph: the right margin.
    LabelBox box;
    box.left = halfLeft;
    box.top = 0;
    box.right = halfLeft + std::min(halfWidth, scale + textWidth(text, scale));
    box.bottom = std::min(height, 9 * scale);
    return box;
}

size_t burnLabel(std::vector<uint16_t>& rgb, uint32_t width, uint32_t height, const LabelBox& box, uint32_t scale,
                 const std::string& text, const uint16_t colour[3]) {
    for (uint32_t y = box.top; y < box.bottom; ++y)
        std::fill(rgb.begin() + static_cast<ptrdiff_t>((static_cast<size_t>(y) * width + box.left) * 3),
                  rgb.begin() + static_cast<ptrdiff_t>((static_cast<size_t>(y) * width + box.right) * 3), uint16_t{0});
    drawText(rgb, width, height, box.left + scale, box.top + scale, scale, text, colour, box.left, box.right);
    // The box was black: what is not black now is the text.
    size_t textPixels = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y)
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint16_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            textPixels += (p[0] | p[1] | p[2]) != 0;
        }
    return textPixels;
}

SideBySideLabels::SideBySideLabels(uint32_t halfWidth, uint32_t gap, uint32_t height, float ratio, uint16_t white)
    : width_(2 * halfWidth + gap), height_(height) {
    const uint32_t scale = labelScale(halfWidth);
    const std::string texts[2] = {"SDR", "engine, ratio " + floatText(ratio)};
    boxes_[0] = labelBox(texts[0], 0, halfWidth, height, scale);
    boxes_[1] = labelBox(texts[1], halfWidth + gap, halfWidth, height, scale);
    const uint32_t rows = std::max(boxes_[0].bottom, boxes_[1].bottom);
    band_.assign(static_cast<size_t>(width_) * rows * 3, 0);
    const uint16_t colour[3] = {white, white, white};
    for (int b = 0; b < 2; ++b) burnLabel(band_, width_, rows, boxes_[b], scale, texts[b], colour);
}

void SideBySideLabels::burnRow(uint32_t y, uint16_t* row) const {
    for (const LabelBox& box : boxes_) {
        if (y < box.top || y >= box.bottom) continue;
        const uint16_t* from = band_.data() + (static_cast<size_t>(y) * width_ + box.left) * 3;
        std::copy(from, from + static_cast<size_t>(box.right - box.left) * 3, row + static_cast<size_t>(box.left) * 3);
    }
}

void SideBySideLabels::burn(std::vector<uint16_t>& rgb) const {
    const uint32_t rows = std::min<uint32_t>(height_, static_cast<uint32_t>(band_.size() / (static_cast<size_t>(width_) * 3)));
    for (uint32_t y = 0; y < rows; ++y) burnRow(y, rgb.data() + static_cast<size_t>(y) * width_ * 3);
}

}  // namespace lumivex::tool
