// A 5x7 bitmap font (capital letters, digits, a few signs) for labels drawn
// into the pictures the tool writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumivex::tool {

// Width in pixels of `text` at `scale` (each glyph 5 wide plus a 1-pixel
// space, times scale); glyphs are 7 x scale high.
uint32_t textWidth(const std::string& text, uint32_t scale);

// Draws `text` (lower case drawn as capitals; unknown characters as spaces)
// into an RGB picture `width` pixels wide, its top left at x, y, each font
// pixel a scale x scale square of `colour`, clipped to columns
// [clipLeft, clipRight) and to the picture.
void drawText(std::vector<uint16_t>& rgb, uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint32_t scale,
              const std::string& text, const uint16_t colour[3], uint32_t clipLeft, uint32_t clipRight);

}  // namespace lumivex::tool
