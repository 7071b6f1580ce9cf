// A tour of the Mode X library: a short program that uses every routine of graphics/
// and bios/ once, in the order a newcomer meets them. Read tour.cpp from the top.
//
// What the world outside the program may know about it: where it draws on its virtual
// screen and how long each part lasts, counted in retraces from power-on. Plain constant
// data, so that the browser and DOS builds read it too, and the tests find what they
// look for where the program put it.
#pragma once

#include <cstdint>

namespace tour {

void main();

// A virtual screen twice as wide as the display and 400 rows high, in one page: 160
// bytes a row in each plane, 64,000 bytes of the 65,536.
inline constexpr int kWidth = 640;
inline constexpr int kHeight = 400;

// The line fan: lines from the centre to points along a square around it, 8 pixels
// apart, so that every slope from flat to steep is drawn in both directions.
inline constexpr int kFanX = 80, kFanY = 130, kFanRadius = 64, kFanSpacing = 8;

// Rectangles whose ends fall in every plane: first and last column of each, its top row
// and the colour; all kFillHeight rows high.
struct Fill {
  int16_t x1, x2, y, colour;
};
inline constexpr Fill kFills[] = {
    {163, 163, 40, 33},  {165, 166, 52, 36},  {167, 168, 64, 39},  {161, 172, 76, 42},
    {204, 171, 88, 45},  {166, 199, 100, 48}, {160, 163, 112, 51}, {230, 169, 124, 54},
    {162, 301, 136, 57}, {175, 175, 148, 60}, {176, 287, 160, 63}, {161, 314, 172, 66},
};
inline constexpr int kFillHeight = 9;

// The ball: a bitmap of an odd width (so that each of its four plane passes copies a
// different number of pixels a row), colour 0 around it.
inline constexpr int kBallWidth = 15, kBallHeight = 13;
// The chequered ground it is drawn over, squares of kSquare pixels.
inline constexpr int kGroundX1 = 336, kGroundY1 = 16, kGroundX2 = 623, kGroundY2 = 79;
inline constexpr int kSquare = 16;
// One opaque ball, then transparent ones at each x mod 4.
inline constexpr int kOpaqueBallX = 344, kOpaqueBallY = 24;
inline constexpr int kBallsX[4] = {384, 417, 450, 483};
inline constexpr int kBallsY[4] = {24, 34, 44, 54};

// Latched copies of the ground: whole, four pixels to the right; and a strip with ragged
// ends in the same planes. The last copy is refused: its source and destination start in
// different planes, and the tour says so in text.
inline constexpr int kCopyY = 88;
inline constexpr int kCopyShift = 4;
inline constexpr int kStripX1 = 341, kStripX2 = 510, kStripY1 = 40, kStripY2 = 63;
inline constexpr int kStripToX = 401, kStripToY = 160;
inline constexpr int kRefusedToX = 338, kRefusedToY = 190;

// Text in the ROM font: the title, and every character but NUL in rows of 64.
inline constexpr int kTitleX = 5, kTitleY = 4;
inline constexpr int kCharsetX = 64, kCharsetY = 300, kCharsetRows = 4, kCharsetPerRow = 64;
inline constexpr int kTextColour = 32;  // each glyph row one colour higher

// Points: a ramp of palette indices, and below it one of INC_POINT twice each.
inline constexpr int kRampX = 64, kRampY = 260, kRampLength = 256, kIncY = 264;

// The palette: 1-127 a rainbow, 128-191 a grey ramp, 192-255 a blue ramp.
inline constexpr int kGreys = 128, kBlues = 192;

// The timeline. Retrace 0 is the first one after the mode set, where SET_WINDOW shows
// the top-left corner; the fade-in's step k (1 to 64) is on the DAC at retrace k.
inline constexpr int kFadeSteps = 64;
inline constexpr int kHoldRefreshes = 90;
// The window moves one pixel right per refresh to the right edge, then two rows down per
// refresh to the bottom, then back to the corner two pixels left and one row up at a
// time.
inline constexpr int kPanRight = kWidth - 320;
inline constexpr int kPanDown = (kHeight - 240) / 2;
inline constexpr int kPanBack = (kHeight - 240);
inline constexpr uint64_t kFirstPanRetrace = kFadeSteps + kHoldRefreshes + 1;
inline constexpr uint64_t kPanRetraces = kPanRight + kPanDown + kPanBack;
// The window where the pan's step n (0 for the first) leaves it.
struct Window {
  int x, y;
};
constexpr Window pan_window(int n) {
  if (n < kPanRight) return {n + 1, 0};
  n -= kPanRight;
  if (n < kPanDown) return {kPanRight, 2 * (n + 1)};
  n -= kPanDown;
  return {kPanRight - 2 * (n + 1), kHeight - 240 - (n + 1)};
}
// After the pan: the corner again for a moment, then the fade-out's 64 steps.
inline constexpr int kRestRefreshes = 60;
inline constexpr uint64_t kFirstFadeOutRetrace = kFirstPanRetrace + kPanRetraces + kRestRefreshes;
// The text screen, at 70 Hz, waits this long for a key before the tour ends.
inline constexpr int kTextScreenRefreshes = 420;

}  // namespace tour
