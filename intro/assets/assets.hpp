// The intro's built-in data: palette, logo, glyph sheet and scroll message. The build makes
// the definitions from the files beside this header (palette.txt, logo.png, glyphs.png,
// message.txt); edit those, or the generator in tools/ that draws them.
#pragma once

#include "bios/types.hpp"

namespace tav {

inline constexpr int LogoWidth = 245;
inline constexpr int LogoHeight = 125;

inline constexpr int GlyphWidth = 25;
inline constexpr int GlyphHeight = 24;
inline constexpr int GlyphSize = GlyphWidth * GlyphHeight;
inline constexpr int GlyphCount = 54;

// Characters of the message, not counting the NUL that ends it.
inline constexpr int MessageLength = 425;

// Entry c is red, green, blue at 3c..3c+2, each 0..63.
extern const graph::PalType Pal;
// Linear bitmap, rows from the top, one palette index per pixel, 0 the background.
extern const graph::Byte Logo[LogoWidth * LogoHeight];
// Glyph k at bytes GlyphSize*k .. GlyphSize*k + GlyphSize - 1, a linear bitmap of
// GlyphWidth x GlyphHeight; 0 is transparent.
extern const graph::Byte Font[GlyphCount * GlyphSize];
extern const char Message[MessageLength + 1];

}  // namespace tav
