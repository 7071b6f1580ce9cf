// How glyphs.png lays out the 54 glyphs: a grid of 9 columns and 6 rows of 25 x 24 cells with
// no gaps, glyph k in column k mod 9, row k div 9, in the order the scroller's selection
// expects (A-Z, apostrophe, 1-9, 0, . , ; : [ ] { } ? / ! $ % & * ( )).
#pragma once

#include "intro/assets.hpp"

namespace tools {

inline constexpr int SheetColumns = 9;
inline constexpr int SheetRows = 6;
static_assert(SheetColumns * SheetRows == tav::GlyphCount);
inline constexpr int SheetWidth = SheetColumns * tav::GlyphWidth;
inline constexpr int SheetHeight = SheetRows * tav::GlyphHeight;

inline constexpr int sheet_x(int glyph) {
  return glyph % SheetColumns * tav::GlyphWidth;
}
inline constexpr int sheet_y(int glyph) {
  return glyph / SheetColumns * tav::GlyphHeight;
}

}  // namespace tools
