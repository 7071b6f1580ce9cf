// look/: how and where a picture is drawn: the looks (here; which one, alone, in
// look_kind.hpp) and the 4:3 placement in a window or a video (layout.hpp).
//
// How the picture is drawn on the host: sharp square pixels, or as a VGA monitor showed
// them. Plain C++ with no display library, shared by the window, the video recorder and
// the web page.
//
// The monitor's look, per output row and column:
// - Scan lines. Every pixel row is `Refresh::scan_lines` lines of the beam (two in the
//   480-line unchained mode and in mode 13h, one in text mode). Each line is a band
//   whose brightness falls off from its centre with the beam's Gaussian profile; a
//   brighter beam is wider, so bright areas close the gaps between lines and dark ones
//   show them, as on the glass. A beam's centre sits on an output row, so that with two
//   or more output rows per scan line every line has a fully lit row; with fewer, the
//   rows merge as the lines did at a distance.
// - Bandwidth. Neighbouring pixels blend a little across their common edge (a quarter
//   of a pixel's width on either side), as the video amplifier's rise time did.
// - Dot mask. A faint red, green and blue triad every three output columns, its rows
//   staggered from one scan line to the next.
// - Brightness. Each colour's gain is chosen so that an area of that colour averages
//   its sharp value over the rows and the triads; only colours near white, which
//   clip, may keep less, never under 94 %: the picture is not darker overall than the
//   sharp one.
//
// Everything that costs is in tables built once per output size: per column the two
// source pixels and their weight, per row the source row, the distance from its beam
// (in 64ths of a line) and the mask's stagger, per distance and colour value the 8-bit
// result. Drawing is then two byte blends and three table look-ups per output pixel,
// and rows that repeat one drawn just before are copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/look/layout.hpp"
#include "platform/host/look/look_kind.hpp"
#include "platform/pc/refresh.hpp"

namespace platform::host {

// Where the three 8-bit components go in a 32-bit output pixel, and what fills the
// remaining byte.
struct PixelFormat {
  int red_shift = 16, green_shift = 8, blue_shift = 0;
  uint32_t fill = 0xFF000000u;
};
inline constexpr PixelFormat kXrgb8888{16, 8, 0, 0xFF000000u};
// R, G, B, A bytes in memory, as a canvas's image data, on a little-endian host.
inline constexpr PixelFormat kRgbaBytes{0, 8, 16, 0xFF000000u};

class VgaLook {
 public:
  // The look needs two output rows per pixel row and no fewer columns than pixels;
  // in anything smaller sharp pixels are shown.
  static constexpr int kMinScale = 2;
  static bool fits(const pc::Refresh& r, int width, int height) {
    return r.width > 0 && r.height > 0 && width >= r.width && height >= kMinScale * r.height;
  }

  // Draws `r` over the whole `width` x `height` output at `pixels` (`pitch` bytes per
  // row); fits() must hold. Given `shown`, the refresh the output shows already, drawn
  // by this object at this size and format, only the rows of changed pixel rows are
  // drawn. Returns the bands of output rows drawn.
  std::vector<RowSpan> draw(const pc::Refresh& r, const pc::Refresh* shown, PixelFormat format,
                            uint32_t* pixels, std::ptrdiff_t pitch, int width, int height);

 private:
  struct Column {
    uint16_t main = 0, neighbour = 0;  // source columns
    uint16_t weight = 0;               // of the neighbour, out of 256
  };
  struct Row {
    int source = 0;        // pixel row
    uint8_t distance = 0;  // from the beam's centre, in 64ths of a scan line
    uint8_t stagger = 0;   // of the dot mask's columns
  };
  static constexpr int kDistances = 64;

  void build(const pc::Refresh& r, int width, int height);
  // The three tables build() makes: where each output column samples, which scan line
  // each output row shows (returning how many rows lie at each distance from a beam's
  // centre), and the levels each colour value takes at each distance.
  void build_columns(int source_width, int width);
  std::vector<long> build_rows(int source_height, int height);
  void build_levels(const std::vector<long>& rows_at_distance, int height);

  // What the tables were built for.
  int source_width_ = 0, source_height_ = 0, scan_lines_ = 0, width_ = 0, height_ = 0;
  std::vector<Column> columns_;
  std::vector<Row> rows_;
  // Per distance: 256 values of a component on its own triad column, then 256 on the
  // other two columns.
  std::vector<uint8_t> levels_;
  std::vector<uint8_t> blended_;  // one pixel row across the output, R, G, B bytes
};

}  // namespace platform::host
