// What the scan-out reads from the registers, decoded once per picture: the pixel
// format, the size, how rows map to scan lines and to video memory. The picture is
// then composed in three stages from it (the colour table, the graphics rows, the
// text rows: scanout.cpp), and a picture made from an equal setup, equal colours and
// unchanged planes is the same picture.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/pc/vga/crtc.hpp"

namespace platform::pc {

struct AttributeController;
struct FrameTiming;
struct Sequencer;

struct ScanoutSetup {
  enum class Format : uint8_t {
    text,       // character and attribute words through the font
    planar16,   // one bit of each plane makes a 4-bit pixel
    packed256,  // the four planes' bytes side by side, one 8-bit pixel each
  };
  Format format = Format::text;
  // The sequencer in reset, the screen turned off or the attribute controller's
  // palette address source clear: the monitor shows black.
  bool blank = false;

  int width = 0;  // pixels of the composed picture
  int height = 0;
  // Monitor scan lines each pixel row occupies (maximum scan line and double scan);
  // 1 in text, whose picture rows are scan lines already.
  int scan_lines = 1;
  int columns = 0;  // character clocks a row shows

  uint16_t start_address = 0;  // as latched at the last retrace
  uint32_t pitch = 0;          // character addresses from one row to the next
  Addressing addressing;
  // Scan line after which addressing restarts at 0 (beyond the picture: never).
  int line_compare = 0;

  // Graphics: pixels the picture starts into its first addresses, and whether rows
  // below the split start unpanned.
  int pan = 0;
  bool reset_panning_at_split = false;

  // Text: cell geometry, attribute and cursor handling.
  int char_width = 0;  // 8 or 9 dots
  int cell_lines = 0;  // scan lines a character row occupies (before double scan)
  int scan_repeat = 1;
  bool line_graphics = false;
  bool blink = false;
  bool cursor_enabled = false;
  int cursor_start = 0;
  int cursor_end = 0;
  uint16_t cursor_location = 0;

  // Graphics: the first pixel row shown from address 0, the one whose first scan line
  // comes after line compare; the height when none does.
  int split_row() const { return std::min(height, line_compare / scan_lines + 1); }

  bool operator==(const ScanoutSetup&) const = default;
};

// The setup the registers give, with `timing`'s displayed lines and the start address
// latched at the last retrace.
ScanoutSetup decode_scanout(const Crtc& crtc, const Sequencer& seq, const AttributeController& ac,
                            const FrameTiming& timing, uint16_t start_address);

}  // namespace platform::pc
