// A tour of the Mode X library. It draws one picture that uses every drawing routine,
// fades it in, moves the display window over the whole virtual screen, fades it out and
// says goodbye on the text screen. Any key skips ahead to the fade-out.
//
// The picture, on a virtual screen of 640 x 400 (the display shows 320 x 240 of it):
//
//   0,0 +-------------------------------+-------------------------------+
//       | title                         | chequered ground, balls       |
//       | line fan     fills            | latched copies of the ground  |
//       |                               | a copied strip, a refused one |
//   0,240 ------------------------------+-------------------------------+
//       | a ramp of points, the ROM font's whole character set          |
//       +---------------------------------------------------------------+
//
// Everything is drawn while the palette is black, so nothing is seen half done.
#include "examples/tour/tour.hpp"

#include "bios/graph.hpp"
#include "graphics/modex.hpp"

namespace tour {

using graph::Byte;
using graph::PalType;
using graph::Word;
using namespace modex;

namespace {

Word w(int v) {
  return static_cast<Word>(v);
}

// A rainbow, a grey ramp and a blue ramp, worked out with whole numbers only: the same
// code runs on a 386 without a coprocessor.
void make_palette(PalType& pal) {
  for (int i = 0; i < 768; ++i) pal[i] = 0;
  for (int i = 1; i < kGreys; ++i) {
    const int sixth = (i - 1) * 6 / (kGreys - 1);  // which sixth of the colour wheel
    const int up = ((i - 1) * 6 % (kGreys - 1)) * 63 / (kGreys - 1);
    const int down = 63 - up;
    const int rgb[6][3] = {{63, up, 0},   {down, 63, 0}, {0, 63, up},
                           {0, down, 63}, {up, 0, 63},   {63, 0, down}};
    for (int c = 0; c < 3; ++c) pal[3 * i + c] = static_cast<Byte>(rgb[sixth][c]);
  }
  for (int i = 0; i < 64; ++i) {
    for (int c = 0; c < 3; ++c) pal[3 * (kGreys + i) + c] = static_cast<Byte>(i);
    pal[3 * (kBlues + i) + 0] = static_cast<Byte>(i / 4);
    pal[3 * (kBlues + i) + 1] = static_cast<Byte>(i / 2);
    pal[3 * (kBlues + i) + 2] = static_cast<Byte>(i);
  }
}

void draw_fan() {
  // Lines from the centre out, and from the square's top half in: DRAW_LINE always
  // starts at the end with the smaller Y, so both directions come out alike.
  const int left = kFanX - kFanRadius, right = kFanX + kFanRadius;
  const int top = kFanY - kFanRadius, bottom = kFanY + kFanRadius;
  int colour = 1;
  for (int d = 0; d < 2 * kFanRadius; d += kFanSpacing) {
    DRAW_LINE(w(left + d), w(top), w(kFanX), w(kFanY), w(colour));
    DRAW_LINE(w(right), w(top + d), w(kFanX), w(kFanY), w(colour + 32));
    DRAW_LINE(w(kFanX), w(kFanY), w(right - d), w(bottom), w(colour + 64));
    DRAW_LINE(w(kFanX), w(kFanY), w(left), w(bottom - d), w(colour + 96));
    colour += 2;
  }
  // The square around it: two horizontal lines, two vertical ones.
  DRAW_LINE(w(left), w(top), w(right), w(top), kGreys + 63);
  DRAW_LINE(w(right), w(bottom), w(left), w(bottom), kGreys + 63);
  DRAW_LINE(w(left), w(top), w(left), w(bottom), kGreys + 63);
  DRAW_LINE(w(right), w(bottom), w(right), w(top), kGreys + 63);
}

void draw_fills() {
  // Corners in either order; each rectangle's ends fall in other planes.
  for (const Fill& f : kFills)
    FILL_BLOCK(w(f.x1), w(f.y), w(f.x2), w(f.y + kFillHeight - 1), w(f.colour));
}

// The ball's bitmap: a disc shaded from its rim (dark blue) to a highlight, colour 0
// around it. A bitmap is plain bytes, one a pixel, rows from the top.
void make_ball(Byte (&ball)[kBallHeight][kBallWidth]) {
  const int cx = kBallWidth / 2, cy = kBallHeight / 2, r2 = cx * cx;
  for (int y = 0; y < kBallHeight; ++y)
    for (int x = 0; x < kBallWidth; ++x) {
      const int dx = x - cx, dy = y - cy;
      const int d2 = dx * dx + dy * dy;
      // The highlight sits up and left of the centre.
      const int hx = x - cx + 3, hy = y - cy + 3;
      const int light = 63 - (hx * hx + hy * hy) * 63 / (4 * r2);
      ball[y][x] = d2 > r2 ? 0 : static_cast<Byte>(kBlues + (light < 8 ? 8 : light));
    }
}

void draw_ground_and_balls() {
  for (int y = kGroundY1; y <= kGroundY2; y += kSquare)
    for (int x = kGroundX1; x <= kGroundX2; x += kSquare) {
      const bool dark = ((x - kGroundX1) / kSquare + (y - kGroundY1) / kSquare) % 2 == 0;
      FILL_BLOCK(w(x), w(y), w(x + kSquare - 1), w(y + kSquare - 1),
                 dark ? kGreys + 12 : kGreys + 24);
    }
  Byte ball[kBallHeight][kBallWidth];
  make_ball(ball);
  // Opaque: the corners of the bitmap hide the ground. Transparent: colour 0 leaves it.
  DRAW_BITMAP(&ball[0][0], kOpaqueBallX, kOpaqueBallY, kBallWidth, kBallHeight);
  for (int i = 0; i < 4; ++i)
    TDRAW_BITMAP(&ball[0][0], w(kBallsX[i]), w(kBallsY[i]), kBallWidth, kBallHeight);
}

void draw_copies() {
  // Through the latches, one byte read and written moves four pixels: source and
  // destination must begin in the same plane.
  COPY_BITMAP(0, kGroundX1, kGroundY1, kGroundX2 - kCopyShift, kGroundY2, 0, kGroundX1 + kCopyShift,
              kCopyY);
  COPY_BITMAP(0, kStripX1, kStripY1, kStripX2, kStripY2, 0, kStripToX, kStripToY);
  static const Byte kRefused[] = "refused: the planes differ";
  if (COPY_BITMAP(0, kStripX1, kStripY1, kStripX2, kStripY2, 0, kRefusedToX, kRefusedToY) == 0)
    TPRINT_STR(kRefused, sizeof kRefused, kRefusedToX, kRefusedToY, kGreys + 40);
}

void draw_text_and_points() {
  static const Byte kTitle[] = "Mode X: 320 x 240 of a 640 x 400 screen";
  TPRINT_STR(kTitle, sizeof kTitle, kTitleX, kTitleY, kTextColour);

  // Every character but NUL (which ends a string): rows of 64, the first one short.
  Byte row[kCharsetPerRow + 1];
  for (int r = 0; r < kCharsetRows; ++r) {
    int n = 0;
    for (int c = r * kCharsetPerRow; c < (r + 1) * kCharsetPerRow; ++c)
      if (c != 0) row[n++] = static_cast<Byte>(c);
    row[n] = 0;
    const int x = r == 0 ? kCharsetX + 8 : kCharsetX;
    TPRINT_STR(row, sizeof row, w(x), w(kCharsetY + 10 * r), w(kTextColour + 16 * r));
  }

  // One pixel at a time: a ramp through every palette index, and below it each index
  // added twice to black, which wraps past 255.
  for (int i = 0; i < kRampLength; ++i) {
    SET_POINT(w(kRampX + i), kRampY, w(i));
    INC_POINT(w(kRampX + i), kIncY, w(i));
    INC_POINT(w(kRampX + i), kIncY, w(i));
  }
}

// Waits `refreshes` retraces, or less if a key comes; true if one came.
bool wait_or_key(int refreshes) {
  for (int i = 0; i < refreshes; ++i) {
    if (graph::GetKey() != 0) return true;
    graph::WaitVert();
  }
  return false;
}

// The window over the virtual screen: one pixel at a time across (the pel panning
// register does the pixels between the byte columns), down, and back.
bool pan() {
  for (int n = 0; n < static_cast<int>(kPanRetraces); ++n) {
    if (graph::GetKey() != 0) return true;
    const Window at = pan_window(n);
    SET_WINDOW(0, w(at.x), w(at.y));
  }
  return false;
}

void goodbye() {
  using namespace graph;
  BIOSMode(3);
  ClearScreen(' ', 0x1F);
  // A rule across row 1 from one cell: Copy upwards over its own source repeats the
  // source's first word through the whole run.
  SetCursPos(0, 1);
  PutCh(0xCD, 0x1E);
  Copy(160, 158, 162);
  Copy(160, 160, 23 * 160);
  static const char* const kLines[] = {
      "That was the tour. Every picture came from graphics/ and bios/:",
      "",
      "  DRAW_LINE, FILL_BLOCK       lines of every slope, fills with ragged edges",
      "  DRAW_BITMAP, TDRAW_BITMAP   an opaque ball and transparent ones",
      "  COPY_BITMAP                 copies through the latches, one refused",
      "  SET_POINT, INC_POINT        a ramp of points, and points added to",
      "  TPRINT_STR                  the ROM font, a colour per glyph row",
      "  SET_WINDOW                  the display window, to the pixel",
      "  FadeIn, FadeOut             the palette from black and back",
      "  ClearScreen, PutCh, Copy    this screen",
  };
  Byte y = 3;
  for (const char* line : kLines) {
    SetCursPos(4, y++);
    for (const char* c = line; *c != 0; ++c) PutCh(static_cast<Byte>(*c), 0x1F);
  }
  SetCursPos(4, 20);
  for (const char* c = "Press a key."; *c != 0; ++c) PutCh(static_cast<Byte>(*c), 0x1E);
  BIOSPos(17, 20);
  SetCursor(0, 7);
  if (wait_or_key(kTextScreenRefreshes)) Getch();
  // Leave the screen as DOS would want it.
  ClearScreen(' ', 0x07);
  SetCursor(6, 7);
  BIOSPos(0, 0);
}

}  // namespace

void main() {
  // The palettes are statics: a DOS program's stack is 4 KB, and the text screen's
  // helpers want much of it.
  static PalType black, pal, fading;
  SET_VGA_MODEX(0, kWidth, kHeight, 1);
  graph::SetPal(black);
  SET_WINDOW(0, 0, 0);

  draw_fan();
  draw_fills();
  draw_ground_and_balls();
  draw_copies();
  draw_text_and_points();

  make_palette(pal);
  graph::FadeIn(pal);
  const bool key = wait_or_key(kHoldRefreshes) || pan() || wait_or_key(kRestRefreshes);
  if (key) graph::Getch();
  // FadeOut darkens the palette it is given: a copy, so that the original stays.
  graph::CopyPal(fading, pal);
  graph::FadeOut(fading);
  goodbye();
}

}  // namespace tour
