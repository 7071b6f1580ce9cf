// Where the picture goes in the window: always 4:3, whatever the emulated mode's pixel
// count (320x240, 320x200 and 720x400 were all shown on a 4:3 monitor).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/refresh.hpp"

namespace platform::host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The part of `r` inside a `width` x `height` output; empty (no width or no height)
// when none is: a window may be made as small as one pixel.
Rect clipped(const Rect& r, int width, int height);

// The largest 4:3 rectangle centred in a `width` x `height` output; the rest is black.
Rect letterbox_4x3(int width, int height);

// The window's size factor over 320x240 when none is asked for: the largest whole
// multiple that leaves a tenth of the usable screen free in both directions for title
// bar and frame, and at least 1.
int default_window_scale(int usable_width, int usable_height);

// A picture the host draws itself, in 32-bit XRGB, with the rectangles drawn since a
// window last took it.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::vector<Rect> changed;
};

// Where a canvas goes in a `width` x `height` output: at the largest whole scale that
// fits (1 when none does), centred, never left of or above the output's corner.
struct Placement {
  int x = 0, y = 0, scale = 1;
  // The output rectangle of canvas rectangle `r`, and the canvas point at output (x, y).
  Rect out(const Rect& r) const {
    return {x + r.x * scale, y + r.y * scale, r.w * scale, r.h * scale};
  }
  int canvas_x(int out_x) const { return out_x < x ? -1 : (out_x - x) / scale; }
  int canvas_y(int out_y) const { return out_y < y ? -1 : (out_y - y) / scale; }
};
Placement place_canvas(int canvas_width, int canvas_height, int width, int height);

// Copies rectangle `r` of the canvas into a 32-bit XRGB output (`pitch` bytes a row) at
// `p`, each pixel scale x scale, clipped to the output (clipped(p.out(r), ...)).
void draw_canvas_rect(const Canvas& canvas, const Rect& r, const Placement& p, uint32_t* pixels,
                      int pitch, int width, int height);

// An area of a program's virtual screen with the name the program gives it (the inside
// view outlines them).
struct NamedArea {
  std::string name;
  int first_row, last_row, first_column, last_column;  // bounds included
};

// A band of output rows, [first, last).
struct RowSpan {
  int first = 0, last = 0;
  bool operator==(const RowSpan&) const = default;
};

// Draws `refresh` into a 32-bit XRGB picture of `width` x `height` (`pitch` bytes a
// row): nearest neighbour into the 4:3 box of letterbox_4x3, black around it. Given
// the refresh that the picture already shows (same size of both), only the rows whose
// emulated row changed are drawn: most of the intro's picture stands still from one
// refresh to the next. Returns the bands of rows that were drawn. With `look`, the box
// shows the VGA monitor's look instead, if it fits there (VgaLook::fits); `shown` must
// then have been drawn with the same look.
class VgaLook;
std::vector<RowSpan> draw_letterboxed(const pc::Refresh& refresh, const pc::Refresh* shown,
                                      uint32_t* pixels, int pitch, int width, int height,
                                      VgaLook* look = nullptr);

}  // namespace platform::host
