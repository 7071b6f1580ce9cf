/*
 * Computes where pictures go in an output and copies them there as 32-bit pixels. An emulated
 * refresh is fitted into a 4:3 box and drawn either by plain nearest neighbour or by a VgaLook,
 * skipping rows that match the refresh shown before. A canvas instead gets a whole-number scale
 * from place_canvas, and draw_canvas_rect copies one rectangle of it with that placement. No state
 * is kept here: the caller supplies the earlier refresh and must keep the output's pixels between
 * calls for the skipping to work.
 */
#include "platform/host/look/layout.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host/look/look.hpp"

namespace platform::host {

Rect clipped(const Rect& r, int width, int height) {
  const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
  const int x1 = std::min(width, r.x + r.w), y1 = std::min(height, r.y + r.h);
  // An all-zero result makes the loops of draw_canvas_rect run zero times.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect letterbox_4x3(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Rect r;
  // Compares width / height with 4 / 3 by cross-multiplying, which avoids rounding. For 1920x1080,
  // 5760 exceeds 4320, so the box is 1440x1080 at x 240. A 1x1 output gets a height of 0, which
  // draw_letterboxed treats as empty.
  if (static_cast<long>(width) * 3 > static_cast<long>(height) * 4) {
    r.h = height;
    r.w = static_cast<int>(static_cast<long>(height) * 4 / 3);
  } else {
    r.w = width;
    r.h = static_cast<int>(static_cast<long>(width) * 3 / 4);
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

int default_window_scale(int usable_width, int usable_height) {
  // Each division rounds down: a usable 1920x1040 gives 1728 / 320 = 5 across and 936 / 240 = 3
  // down, so the scale is 3.
  const int by_width = usable_width * 9 / 10 / 320;
  const int by_height = usable_height * 9 / 10 / 240;
  return std::max(1, std::min(by_width, by_height));
}

namespace {

// The picture drawn into: rows of 32-bit pixels, `pitch` bytes apart.
struct Target {
  uint32_t* pixels;
  int pitch, width, height;

  // The pitch counts bytes and may exceed four times the width, so the step is taken on a byte
  // pointer.
  uint32_t* row(int y) const {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                       static_cast<std::ptrdiff_t>(y) * pitch);
  }
};

// Black everywhere outside `box`: the bars of a letterbox, or all of it for an empty box.
void clear_around(const Target& t, const Rect& box) {
  for (int y = 0; y < t.height; ++y) {
    uint32_t* out = t.row(y);
    if (y < box.y || y >= box.y + box.h) {
      std::memset(out, 0, static_cast<size_t>(t.width) * 4);
    } else {
      std::memset(out, 0, static_cast<size_t>(box.x) * 4);
      std::memset(out + box.x + box.w, 0, static_cast<size_t>(t.width - box.x - box.w) * 4);
    }
  }
}

// Nearest neighbour into `box`; given the refresh already shown, only the rows whose
// emulated row changed. Returns the bands drawn.
std::vector<RowSpan> draw_sharp(const pc::Refresh& r, const pc::Refresh* shown, const Target& t,
                                const Rect& box) {
  std::vector<RowSpan> drawn;
  // Whole multiples (the usual window) repeat each pixel; other widths look each one up.
  const bool whole = box.w % r.width == 0;
  const int repeat = box.w / r.width;
  std::vector<int> col;
  if (!whole) {
    col.resize(static_cast<size_t>(box.w));
    for (int x = 0; x < box.w; ++x)
      col[static_cast<size_t>(x)] = static_cast<int>(static_cast<long>(x) * r.width / box.w);
  }
  const size_t source_bytes = static_cast<size_t>(r.width) * 3;
  std::vector<uint32_t> line(static_cast<size_t>(r.width));
  int previous_source = -1;
  for (int y = 0; y < box.h; ++y) {
    // Rounds down and never decreases with y: 200 rows in a box of 480 are repeated 3, 2, 2, 3, 2,
    // ... times.
    const int source = static_cast<int>(static_cast<long>(y) * r.height / box.h);
    if (shown != nullptr &&
        std::memcmp(r.pixel(0, source), shown->pixel(0, source), source_bytes) == 0)
      continue;
    const int out_y = box.y + y;
    // Adjoining rows grow one band: rows 10, 11 and 12 become [10, 13).
    if (!drawn.empty() && drawn.back().last == out_y)
      ++drawn.back().last;
    else
      drawn.push_back({out_y, out_y + 1});
    uint32_t* o = t.row(out_y) + box.x;
    // Rows shown from the same emulated row are copies of the one above.
    if (source == previous_source) {
      // Equal sources are neighbours and are skipped or drawn together, so the row above was
      // written in this same call.
      std::memcpy(o, t.row(out_y - 1) + box.x, static_cast<size_t>(box.w) * 4);
      continue;
    }
    previous_source = source;
    const uint8_t* in = r.pixel(0, source);
    for (int x = 0; x < r.width; ++x, in += 3)
      line[static_cast<size_t>(x)] =
          0xFF000000u | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
    if (whole) {
      for (int x = 0; x < r.width; ++x)
        for (int k = 0; k < repeat; ++k) *o++ = line[static_cast<size_t>(x)];
    } else {
      for (int x = 0; x < box.w; ++x) o[x] = line[static_cast<size_t>(col[static_cast<size_t>(x)])];
    }
  }
  return drawn;
}

}  // namespace

std::vector<RowSpan> draw_letterboxed(const pc::Refresh& r, const pc::Refresh* shown,
                                      uint32_t* pixels, int pitch, int width, int height,
                                      VgaLook* look) {
  const Target t{pixels, pitch, width, height};
  const Rect box = letterbox_4x3(width, height);
  const bool empty = box.w <= 0 || box.h <= 0 || r.width <= 0 || r.height <= 0;
  // Rows are compared at the same index and length in both refreshes, so one of another size
  // cannot be used.
  if (shown != nullptr && (shown->width != r.width || shown->height != r.height || empty))
    shown = nullptr;
  // Without a picture to build on, everything is drawn, the bars included.
  std::vector<RowSpan> everything;
  if (height > 0) everything.push_back({0, height});
  if (shown == nullptr) clear_around(t, empty ? Rect{} : box);
  if (empty) return everything;
  std::vector<RowSpan> drawn;
  if (look != nullptr && VgaLook::fits(r, box.w, box.h)) {
    drawn = look->draw(r, shown, kXrgb8888, t.row(box.y) + box.x, pitch, box.w, box.h);
    // The look draws from the box's corner and counts rows from there; draw_sharp already returns
    // output rows.
    for (RowSpan& s : drawn) s.first += box.y, s.last += box.y;
  } else {
    drawn = draw_sharp(r, shown, t, box);
  }
  return shown != nullptr ? drawn : everything;
}

Placement place_canvas(int canvas_width, int canvas_height, int width, int height) {
  Placement p;
  if (canvas_width <= 0 || canvas_height <= 0) return p;
  // An output of 1000x700 fits a 320x240 canvas 3 times across and 2 down, so it goes at scale 2
  // to (180, 110). The minimum of 1 also keeps later divisions by the scale away from zero.
  p.scale = std::max(1, std::min(width / canvas_width, height / canvas_height));
  p.x = std::max(0, (width - canvas_width * p.scale) / 2);
  p.y = std::max(0, (height - canvas_height * p.scale) / 2);
  return p;
}

// Clips against the output only, so `r` must lie within the canvas.
void draw_canvas_rect(const Canvas& canvas, const Rect& r, const Placement& p, uint32_t* pixels,
                      int pitch, int width, int height) {
  const Rect o = clipped(p.out(r), width, height);
  const int x0 = o.x, x1 = o.x + o.w;
  for (int y = o.y; y < o.y + o.h; ++y) {
    // Going back from output to canvas repeats rows: with p.y 110 and scale 2, rows 110 and 111
    // both read canvas row 0.
    const uint32_t* in = canvas.pixels.data() + static_cast<size_t>((y - p.y) / p.scale) *
                                                    static_cast<size_t>(canvas.width);
    auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                            static_cast<ptrdiff_t>(y) * pitch);
    if (p.scale == 1) {
      std::memcpy(out + x0, in + (x0 - p.x), static_cast<size_t>(x1 - x0) * 4);
      continue;
    }
    for (int x = x0; x < x1; ++x) out[x] = in[(x - p.x) / p.scale];
  }
}

}  // namespace platform::host
