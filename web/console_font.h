// Glyphs of the console fonts the page ships, 8x16, one byte a row, by Unicode code point.
#pragma once

#include <array>
#include <cstdint>

namespace bulleteer::web {

struct FontGlyph {
  char32_t code;
  std::array<std::uint8_t, 16> rows;
};

extern const FontGlyph kFontGlyphs[];  // sorted by code
extern const int kFontGlyphCount;

}  // namespace bulleteer::web
