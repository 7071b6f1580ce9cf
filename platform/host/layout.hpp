// Where the picture goes in the window: always 4:3, whatever the emulated mode's pixel
// count (320x240, 320x200 and 720x400 were all shown on a 4:3 monitor).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/refresh.hpp"

namespace platform::host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The largest 4:3 rectangle centred in a `width` x `height` output; the rest is black.
Rect letterbox_4x3(int width, int height);

// The window's size factor over 320x240 when none is asked for: the largest whole
// multiple that leaves a tenth of the usable screen free in both directions for title
// bar and frame, and at least 1.
int default_window_scale(int usable_width, int usable_height);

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
