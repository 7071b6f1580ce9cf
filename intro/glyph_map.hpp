// Which glyph of the sheet a message character selects.
#pragma once

#include <cstdint>

namespace tav {

// The glyph number for `ch` (a signed 8-bit character, as the scroller reads its
// message), or -1 for a character the sheet has no glyph for: a space, the hyphen
// (whose selection would be 54, one past the sheet), and whatever the A-based rule
// sends outside 0..53 (codes below 'A', above 'v', and 128-255).
inline int16_t glyph_of(signed char ch) {
  switch (ch) {
    case ' ':
      return -1;
    case '\'':
    case '`':
      return 26;
    case '0':
      return 36;
    case '.':
      return 37;
    case ',':
      return 38;
    case ':':
      return 40;
    case '!':
      return 47;
    case '(':
      return 52;
    case ')':
      return 53;
    // These have glyphs of their own in the sheet; each points at its picture.
    case ';':
      return 39;
    case '?':
      return 45;
    case '$':
      return 48;
    case '%':
      return 49;
    case '&':
      return 50;
    case '*':
      return 51;
    case '-':
      return -1;
    default:
      break;
  }
  if (ch >= '1' && ch <= '9') return static_cast<int16_t>(27 + (ch - '1'));
  const int g = ch - 65;
  return static_cast<int16_t>(g >= 0 && g < 54 ? g : -1);
}

}  // namespace tav
