// TAV: a logo falls in and bounces, then raster bars, a scroller between rule lines
// and a colour cycle run until a key fades everything to black.
//
// The virtual screen is 512 x 512 in one page. Rows 0-239 and 240-479 are two display
// halves: each frame draws into the half that is not shown, then shows it, so no
// drawing is ever seen half done. Rows 481-489 hold the bar template; columns 320-360
// of the scroller rows are where new glyphs enter, out of sight.
//
// Integers are 16-bit and signed unless they are Words, and divisions truncate toward
// zero, as the intro's arithmetic was written for; the casts keep it that way.
#include "intro/tav.hpp"

#include <cstring>

#include "bios/graph.hpp"
#include "graphics/modex.hpp"
#include "intro/assets.hpp"
#include "intro/facts.hpp"
#include "intro/glyph_map.hpp"
#include "intro/sin.hpp"

namespace tav {

using graph::Byte;
using graph::PalType;
using graph::Word;
using namespace modex;

namespace {

using Int = int16_t;

Int mul_div(Int a, Int b, Int c) {
  return static_cast<Int>(static_cast<Int>(a * b) / c);
}

Int cos128(Int t) {
  return Sin[static_cast<size_t>((t + 90) % 360)];
}

}  // namespace

void PrintCh(char ch, Int x, Int y) {
  const Int glyph = glyph_of(static_cast<signed char>(ch));
  if (glyph < 0) return;
  TDRAW_BITMAP(&Font[glyph * GlyphSize], static_cast<Word>(x), static_cast<Word>(y), GlyphWidth,
               GlyphHeight);
}

void Init() {
  SET_VGA_MODEX(4, 512, 512, 1);
  CLEAR_VGA_SCREEN(0);
  LOAD_DAC_REGISTERS(Pal, 0, 255, 1);
  // Show the empty lower half while the logo is drawn in the upper one.
  SET_WINDOW(0, 0, 240);

  DRAW_BITMAP(Logo, 30, 110, LogoWidth, 119);
  FILL_BLOCK(20, 110, 285, 113, 0);

  // The fall: a quarter cosine from row 240 to 0, one window position per refresh.
  Int j = kDropFromRow;
  for (Int t = 0; t <= kFallLastAngle; t = static_cast<Int>(t + kDropAngleStep)) {
    const Int y = mul_div(j, cos128(t), 128);
    SET_WINDOW(0, 0, static_cast<Word>(y));
  }
  // Seven bounces, each two thirds as high as the one before.
  j = next_bounce_height(j);
  while (j > kLastBounceAbove) {
    for (Int t = 0; t <= kBounceLastAngle; t = static_cast<Int>(t + kDropAngleStep)) {
      const Int y = mul_div(j, Sin[static_cast<size_t>(t)], 128);
      SET_WINDOW(0, 0, static_cast<Word>(y));
    }
    j = next_bounce_height(j);
  }
}

void DoBars() {
  char text[MessageLength + 1];
  PalType P;
  Word count;
  Int FadeOut, Flag, len, pg, f, y;
  Int chr[2], x[2], y1[2], y2[2], t[4];

  pg = 0;
  len = MessageLength - 1;
  Flag = 0;
  FadeOut = 0;
  count = 0;
  std::memcpy(text, Message, sizeof text);
  chr[0] = chr[1] = 0;
  x[0] = x[1] = 0;
  graph::CopyPal(P, Pal);
  // The effects' colours (entries 192-254) start black and fade in.
  for (int k = 576; k <= 764; ++k) P[k] = 0;
  LOAD_DAC_REGISTERS(P, 0, 255, 0);

  // Rule lines above the scroller, copied below it in the same order.
  y = 56;
  DRAW_LINE(0, static_cast<Word>(y), 319, static_cast<Word>(y), 222);
  DRAW_LINE(0, static_cast<Word>(y + 1), 319, static_cast<Word>(y + 1), 220);
  DRAW_LINE(0, static_cast<Word>(y + 2), 319, static_cast<Word>(y + 2), 220);
  DRAW_LINE(0, static_cast<Word>(y + 3), 319, static_cast<Word>(y + 3), 217);
  COPY_BITMAP(0, 0, 56, 319, 59, 0, 0, 91);
  // Both halves start alike: logo and rule lines.
  COPY_BITMAP(0, 0, 0, 319, 240, 0, 0, 240);
  SET_WINDOW(0, 0, 240);

  // One bar, drawn once off screen; the frames only copy it through the latches.
  static constexpr Byte kBarColours[9] = {193, 194, 196, 198, 200, 198, 196, 194, 193};
  y = 481;
  for (int k = 0; k < 9; ++k)
    DRAW_LINE(0, static_cast<Word>(y + k), 319, static_cast<Word>(y + k), kBarColours[k]);
  t[0] = 0;
  t[1] = 45;
  t[2] = 90;
  t[3] = 135;
  y1[0] = y1[1] = 0;
  y2[0] = y2[1] = 0;

  while (Flag == 0) {
    if (graph::GetKey() != 0) FadeOut = 1;
    SET_WINDOW(0, 0, pg == 0 ? 240 : 0);
    const Int top = static_cast<Int>(240 * pg);

    // Bars: erase the band this half's bars covered last time, then place four copies.
    FILL_BLOCK(0, static_cast<Word>(top + y1[pg]), 319, static_cast<Word>(top + y2[pg] + 10), 0);
    y1[pg] = 240;
    y2[pg] = 0;
    for (int i = 0; i < 4; ++i) {
      y = static_cast<Int>(20 - mul_div(cos128(t[i]), 20, 128));
      if (y2[pg] < y) y2[pg] = y;
      if (y1[pg] > y) y1[pg] = y;
      COPY_BITMAP(0, 0, 481, 319, 489, 0, 0, static_cast<Word>(top + y));
      t[i] = static_cast<Int>((t[i] + 10) % 360);
    }

    f = 0;

    // Scroller: a new glyph enters every sixth drawing of this half, then the strip
    // moves 4 pixels left (4, so that source and destination share their planes).
    if (x[pg] % 6 == 0) {
      PrintCh(text[chr[pg]], pg == 0 ? 322 : 320, static_cast<Int>(top + 62));
      chr[pg] = static_cast<Int>(chr[pg] + 1);
      if (chr[pg] > len) chr[pg] = 0;
      x[pg] = 0;
    }
    COPY_BITMAP(0, 4, static_cast<Word>(top + 62), 360, static_cast<Word>(top + 88), 0, 0,
                static_cast<Word>(top + 62));
    x[pg] = static_cast<Int>(x[pg] + 1);

    if (FadeOut == 1) {
      for (int k = 0; k <= 764; ++k) {
        if (P[k] > 0) {
          --P[k];
          f = 1;
        }
      }
      if (f == 0) Flag = 1;
    }
    if (count < 64) {
      for (int k = 576; k <= 764; ++k) {
        if (P[k] < Pal[k]) {
          ++P[k];
          f = 1;
        }
      }
    }
    if (f == 1) LOAD_DAC_REGISTERS(P, 0, 255, 0);
    f = 0;

    SYNC_DISPLAY();
    pg = pg == 0 ? 1 : 0;
    count = static_cast<Word>(count + 1);
    if (count > kColourCycleFrames - 1) count = 0;

    // The colour windows: one channel step per frame, bars (193-200) first, then the
    // glyphs and rule lines (213-221). Four windows bring every entry back to Pal.
    const auto r = [](int c) { return 3 * c; };
    const auto g = [](int c) { return 3 * c + 1; };
    const auto b = [](int c) { return 3 * c + 2; };
    bool open = true;
    if (count > 236 && count < 300) {
      for (int c = 193; c <= 200; ++c)
        if (P[b(c)] < P[r(c)]) ++P[b(c)];
      for (int c = 213; c <= 221; ++c)
        if (P[g(c)] < P[r(c)]) ++P[g(c)];
    } else if (count > 536 && count < 600) {
      for (int c = 193; c <= 200; ++c)
        if (P[g(c)] < P[r(c)]) ++P[g(c)];
      for (int c = 213; c <= 221; ++c)
        if (P[r(c)] > Pal[g(c)]) --P[r(c)];
    } else if (count > 836 && count < 900) {
      for (int c = 193; c <= 200; ++c)
        if (P[g(c)] > Pal[g(c)]) --P[g(c)];
      for (int c = 213; c <= 221; ++c)
        if (P[g(c)] > Pal[g(c)]) --P[g(c)];
    } else if (count > 1136 && count < 1200) {
      for (int c = 193; c <= 200; ++c)
        if (P[b(c)] > Pal[b(c)]) --P[b(c)];
      for (int c = 213; c <= 221; ++c)
        if (P[r(c)] < P[b(c)]) ++P[r(c)];
    } else {
      open = false;
    }
    if (open) LOAD_DAC_REGISTERS(P, 0, 255, 0);
  }
  // The keystroke that started the fade is still buffered: take it.
  graph::Getch();
}

void main() {
  Init();
  DoBars();
  graph::BIOSMode(3);
}

}  // namespace tav
