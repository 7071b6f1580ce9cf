#include "tests/crosscheck/cases.hpp"

#include <stdexcept>

#include "intro/facts.hpp"
#include "intro/tav.hpp"
#include "platform/pc/machine.hpp"
#include "platform/seam/dos.hpp"
#include "tests/crosscheck/fuzz.hpp"
#include "tests/crosscheck/ports.hpp"
#include "tests/pc/modex_setup.hpp"

namespace crosscheck {

using namespace platform;
using platform::pc::Machine;
using platform::pc::Refresh;

namespace {

void set_mode(uint8_t mode) {
  Regs r;
  r.ax = mode;
  int86(0x10, r);
}

// --- The exclusion rules -----------------------------------------------------------------

// DOSBox draws the text cursor over the first eight dots of a nine-dot cell; on a VGA
// the cursor is a signal of the whole character time, and the ninth dot shows it too.
const ExclusionRule kCursorNinthDot{
    "dosbox-cursor-8-dots", on(Peer::dosbox), [](const Machine& m, int x, int y) {
      const platform::pc::Vga& v = m.vga();
      if (v.ac.graphics() || v.seq.char_width() != 9 || x % 9 != 8) return false;
      const int cell_lines = v.crtc.max_scan_line() + 1;
      const int in_cell = y % cell_lines;
      if (in_cell < v.crtc.cursor_start() || in_cell > v.crtc.cursor_end()) return false;
      const int at =
          v.crtc.start_address() + y / cell_lines * static_cast<int>(v.crtc.row_pitch()) + x / 9;
      return static_cast<uint16_t>(at) == v.crtc.cursor_location();
    }};

// The ROM fonts differ (ours is the 8x8 one stretched over the cell): where a case
// needs glyphs other than the full block and the space, only the ninth column of each
// cell is compared, which the VGA fills by a rule of its own.
const ExclusionRule kNinthColumnOnly{
    "rom-fonts-differ", on(Peer::dosbox) | on(Peer::qemu), [](const Machine& m, int x, int) {
      return !m.vga().ac.graphics() && m.vga().seq.char_width() == 9 && x % 9 != 8;
    }};

// The character code of the cell that our pixel (x, y) of a text mode lies in.
uint8_t char_at(const Machine& m, int x, int y) {
  const platform::pc::Vga& v = m.vga();
  const int cell_lines = v.crtc.max_scan_line() + 1;
  const uint32_t cell = v.crtc.start_address() +
                        static_cast<uint32_t>(y / cell_lines) * v.crtc.row_pitch() +
                        static_cast<uint32_t>(x / v.seq.char_width());
  return m.text_memory()[(cell * 2) & 0x7FFF];
}

// QEMU repeats the eighth dot in the ninth column for 0xB0-0xDF; a VGA does it for the
// line-drawing characters 0xC0-0xDF only, and leaves the shades 0xB0-0xBF a dark ninth
// column. The ninth column of those cells.
const ExclusionRule kQemuNinthDot{
    "qemu-ninth-dot-from-b0", on(Peer::qemu), [](const Machine& m, int x, int y) {
      if (m.vga().ac.graphics() || m.vga().seq.char_width() != 9 || x % 9 != 8) return false;
      const uint8_t c = char_at(m, x, y);
      return c >= 0xB0 && c < 0xC0;
    }};

// The scan lines our row y shows, and whether pel panning moves it: above the split
// where the attribute mode says so, everywhere otherwise.
bool panned_row(const Machine& m, int y) {
  const platform::pc::Vga& v = m.vga();
  if (v.ac.pel_panning() == 0) return false;
  if (!v.ac.mode().reset_panning_at_split) return true;
  const int lines_per_row = (v.crtc.max_scan_line() + 1) * (v.crtc.double_scan() ? 2 : 1);
  return y * lines_per_row <= v.crtc.line_compare();
}

// QEMU shows every line unpanned.
const ExclusionRule kQemuPanning{"qemu-pel-panning-ignored", on(Peer::qemu),
                                 [](const Machine& m, int, int y) { return panned_row(m, y); }};

// Colour index of our pixel (x, y) in mode 13h: byte A of the chain-4 window.
uint8_t mode13_index(const Machine& m, int x, int y) {
  const platform::pc::Vga& v = m.vga();
  const uint32_t a =
      (v.crtc.start_address() * 4u + static_cast<uint32_t>(y) * 320u + static_cast<uint32_t>(x)) &
      0xFFFF;
  return v.plane(static_cast<int>(a & 3))[a & ~3u];
}

// QEMU ignores the pel mask: a pixel whose index the mask changes shows the colour of
// the whole index there. Those pixels, in mode 13h.
const ExclusionRule kQemuPelMask{"qemu-pel-mask-ignored", on(Peer::qemu),
                                 [](const Machine& m, int x, int y) {
                                   const uint8_t i = mode13_index(m, x, y);
                                   return (i & m.vga().dac.pel_mask) != i;
                                 }};

// --- The register-level cases ----------------------------------------------------------

// 320 x 240, unchained: pixel (x, y) is byte y * 80 + x / 4 of plane x % 4.
constexpr uint16_t kRowBytes = 80;
void pixel(uint16_t x, uint16_t y, uint8_t colour) {
  seq(0x02, static_cast<uint8_t>(1u << (x & 3)));
  pokeb(0xA000, static_cast<uint16_t>(y * kRowBytes + x / 4), colour);
}
// Byte `at` of every plane set to `value(plane, at)`, plane by plane.
template <typename F>
void fill_planes(uint16_t from, uint32_t count, F value) {
  for (int p = 0; p < 4; ++p) {
    seq(0x02, static_cast<uint8_t>(1u << p));
    for (uint32_t k = 0; k < count; ++k) {
      const uint16_t at = static_cast<uint16_t>(from + k);
      pokeb(0xA000, at, value(p, at));
    }
  }
  seq(0x02, 0x0F);
}
// A pattern over the whole of each plane that tells plane and address apart.
uint8_t pattern(int plane, uint16_t at) {
  return static_cast<uint8_t>((at ^ (at >> 7)) * 3 + plane * 64);
}
void unchained() {
  test_support::set_unchained_320x240();
}

void mode13_default_palette(Session& s) {
  set_mode(0x13);
  // Every colour in a band of its own, the 256 of them 16 by 16.
  for (uint16_t y = 0; y < 200; ++y)
    for (uint16_t x = 0; x < 320; ++x)
      pokeb(0xA000, static_cast<uint16_t>(y * 320 + x), static_cast<uint8_t>(y / 12 * 16 + x / 20));
  s.shot("mode13_default_palette");
}

// Chain-4 writes past the 64,000 bytes shown stay out of the picture.
void mode13_past_the_picture(Session& s) {
  set_mode(0x13);
  for (uint32_t at = 63000; at < 0x10000; ++at)
    pokeb(0xA000, static_cast<uint16_t>(at), static_cast<uint8_t>(at * 7 + at / 320));
  s.shot("mode13_past_the_picture");
}

void mode3_solid_cells(Session& s) {
  set_mode(0x03);
  Regs r;
  r.ax = 0x0100;  // no cursor
  r.cx = 0x2000;
  int86(0x10, r);
  // Full blocks in the 16 foregrounds, spaces in the 8 backgrounds, and blinking
  // blocks: no glyph but the full one and the empty one, so that the two ROM fonts do
  // not matter.
  for (uint16_t row = 0; row < 25; ++row) {
    for (uint16_t col = 0; col < 80; ++col) {
      const uint16_t cell = static_cast<uint16_t>((row * 80 + col) * 2);
      const int kind = row % 3;
      const uint8_t colour = static_cast<uint8_t>((col / 5 + row) & 15);
      const uint8_t ch = kind == 1 ? 0x20 : 0xDB;
      const uint8_t attr = kind == 0   ? colour
                           : kind == 1 ? static_cast<uint8_t>((colour & 7) << 4 | 0x0F)
                                       : static_cast<uint8_t>(0x80 | colour);
      pokeb(0xB800, cell, ch);
      pokeb(0xB800, static_cast<uint16_t>(cell + 1), attr);
    }
  }
  s.shot("mode3_solid_cells");
}

// The ninth dot column: background for every character but the line-drawing ones
// (0xC0-0xDF), which repeat their eighth dot there. Glyphs outside that range that fill
// whole rows in one font or the other (0x08, 0x5F, 0xB2, ...) must leave it dark.
void text_ninth_column(Session& s) {
  set_mode(0x03);
  Regs r;
  r.ax = 0x0100;
  r.cx = 0x2000;
  int86(0x10, r);
  const uint8_t chars[] = {0x08, 0x5F, 0xB2, 0xDB, 0x20, 0x0A, 0xDB, 0xFE};
  for (uint16_t cell = 0; cell < 2000; ++cell) {
    pokeb(0xB800, static_cast<uint16_t>(cell * 2), chars[(cell + cell / 80) % 8]);
    pokeb(0xB800, static_cast<uint16_t>(cell * 2 + 1), static_cast<uint8_t>(0x1E + cell / 80 % 3));
  }
  s.shot("text_ninth_column", {&kNinthColumnOnly, &kQemuNinthDot});
}

void unchained_320x240(Session& s) {
  unchained();
  for (uint16_t y = 0; y < 240; ++y)
    for (uint16_t x = 0; x < 320; ++x) pixel(x, y, static_cast<uint8_t>(x + y * 3));
  s.shot("unchained_320x240");
}

// Rows 0-7 hold the latch source; every band of 4 rows below is written under one set
// of graphics controller and map mask settings, each byte after a read of the source
// that loads the latches.
struct WriteSetting {
  uint8_t mode, rotate_function, set_reset, enable, bit_mask, map_mask;
};
constexpr WriteSetting kWriteSettings[] = {
    // Mode 0: rotate, logical functions, bit mask, set/reset and its enable, map mask.
    {0, 0x00, 0x00, 0x00, 0xFF, 0x0F},
    {0, 0x03, 0x00, 0x00, 0xFF, 0x0F},
    {0, 0x07, 0x00, 0x00, 0xFF, 0x0F},
    {0, 0x08, 0x00, 0x00, 0xFF, 0x0F},
    {0, 0x10, 0x00, 0x00, 0xFF, 0x0F},
    {0, 0x18, 0x00, 0x00, 0xFF, 0x0F},
    {0, 0x1D, 0x00, 0x00, 0xFF, 0x0F},
    {0, 0x00, 0x00, 0x00, 0x3C, 0x0F},
    {0, 0x10, 0x00, 0x00, 0xA5, 0x0F},
    {0, 0x00, 0x0A, 0x0F, 0xFF, 0x0F},
    {0, 0x00, 0x05, 0x06, 0x0F, 0x0F},
    {0, 0x18, 0x0F, 0x09, 0xF0, 0x0F},
    {0, 0x00, 0x00, 0x00, 0xFF, 0x05},
    {0, 0x0A, 0x03, 0x01, 0x99, 0x0A},
    // Mode 1: the latches as they are.
    {1, 0x00, 0x00, 0x00, 0xFF, 0x0F},
    {1, 0x00, 0x00, 0x00, 0x00, 0x09},
    // Mode 2: the written byte's low bits as colours, through functions and bit mask.
    {2, 0x00, 0x00, 0x00, 0xFF, 0x0F},
    {2, 0x08, 0x00, 0x00, 0xFF, 0x0F},
    {2, 0x10, 0x00, 0x00, 0x5A, 0x0F},
    {2, 0x18, 0x00, 0x00, 0xC3, 0x0E},
    // Mode 3: set/reset through the rotated byte ANDed with the bit mask.
    {3, 0x00, 0x0C, 0x00, 0xFF, 0x0F},
    {3, 0x02, 0x05, 0x00, 0xFF, 0x0F},
    {3, 0x06, 0x0F, 0x00, 0x3C, 0x0F},
    {3, 0x13, 0x09, 0x00, 0xFF, 0x0F},
};

void write_modes(Session& s) {
  unchained();
  fill_planes(0, 8 * kRowBytes, pattern);
  uint16_t row = 10;
  int n = 0;
  for (const WriteSetting& w : kWriteSettings) {
    gc_mode(w.mode);
    gc(0x03, w.rotate_function);
    gc(0x00, w.set_reset);
    gc(0x01, w.enable);
    gc(0x08, w.bit_mask);
    seq(0x02, w.map_mask);
    for (uint16_t y = row; y < row + 4; ++y) {
      for (uint16_t b = 0; b < kRowBytes; ++b) {
        (void)peekb(0xA000, static_cast<uint16_t>((y % 8) * kRowBytes + (b * 7) % kRowBytes));
        pokeb(0xA000, static_cast<uint16_t>(y * kRowBytes + b),
              static_cast<uint8_t>(b * 13 + y * 5 + n * 29));
      }
    }
    row = static_cast<uint16_t>(row + 5);
    ++n;
  }
  gc_mode(0x00);
  gc(0x03, 0x00);
  gc(0x00, 0x00);
  gc(0x01, 0x00);
  gc(0x08, 0xFF);
  seq(0x02, 0x0F);
  s.shot("write_modes");
}

// Read mode 0 with each read map select, read mode 1 with colour compare and don't
// care: the values come back in the read log; the picture shows what was read, written
// back in write mode 0 to plane 0 only.
void read_modes(Session& s) {
  unchained();
  fill_planes(0, 4 * kRowBytes, pattern);
  uint16_t out = 20 * kRowBytes;
  const auto show = [&](uint8_t v) {
    gc_mode(0x00);
    seq(0x02, 0x01);
    pokeb(0xA000, out++, v);
  };
  for (uint8_t plane = 0; plane < 4; ++plane) {
    for (uint16_t at = 0; at < 2 * kRowBytes; at = static_cast<uint16_t>(at + 3)) {
      gc_mode(0x00);
      gc(0x04, plane);
      show(peekb(0xA000, at));
    }
  }
  const uint8_t compares[][2] = {
      {0x00, 0x0F}, {0x05, 0x0F}, {0x0A, 0x07}, {0x0F, 0x00}, {0x03, 0x0C}};
  for (const auto& [colour, care] : compares) {
    for (uint16_t at = 0; at < 2 * kRowBytes; at = static_cast<uint16_t>(at + 5)) {
      gc_mode(0x08);
      gc(0x02, colour);
      gc(0x07, care);
      show(peekb(0xA000, at));
    }
  }
  gc(0x04, 0x00);
  gc(0x02, 0x00);
  gc(0x07, 0x0F);
  seq(0x02, 0x0F);
  s.shot("read_modes");
}

// A whole plane's worth of pattern, then a window onto it at an odd start address.
void start_and_offset(Session& s, uint16_t start, uint8_t offset, uint8_t panning, const char* name,
                      Session::Rules rules = {}) {
  unchained();
  fill_planes(0, 0x10000, pattern);
  crtc(0x13, offset);
  crtc(0x0C, static_cast<uint8_t>(start >> 8));
  crtc(0x0D, static_cast<uint8_t>(start));
  ac(0x13, panning);
  s.shot(name, rules);
}
void start_address(Session& s) {
  start_and_offset(s, 0x1235, 40, 0, "start_address");
}
void wide_offset(Session& s) {
  start_and_offset(s, 0x0100, 0x5A, 0, "wide_offset");
}
void pel_panning(Session& s) {
  start_and_offset(s, 0x0402, 40, 6, "pel_panning", {&kQemuPanning});
}

// A split screen: from the scan line after line compare on, the display starts over at
// address 0; with pel panning compatibility set, the part below the split is not
// panned. Line compare is odd: the split begins with a row of the double-scanned mode
// (see README.md for an even one).
void line_compare(Session& s) {
  unchained();
  fill_planes(0, 0x10000, pattern);
  crtc(0x0C, 0x20);
  crtc(0x0D, 0x01);
  ac(0x13, 2);
  ac(0x10, 0x41 | 0x20);
  constexpr int kLineCompare = 301;
  crtc(0x18, kLineCompare & 0xFF);
  outp(0x3D4, 0x07);
  outp(0x3D5, static_cast<uint8_t>((inp(0x3D5) & ~0x10) | ((kLineCompare >> 4) & 0x10)));
  outp(0x3D4, 0x09);
  outp(0x3D5, static_cast<uint8_t>((inp(0x3D5) & ~0x40) | ((kLineCompare >> 3) & 0x40)));
  s.shot("line_compare", {&kQemuPanning});
}

// Double scan on top of two scan lines per row: every row four times, 120 rows shown.
void double_scan(Session& s) {
  unchained();
  fill_planes(0, 0x10000, pattern);
  crtc(0x09, 0xC1);
  s.shot("double_scan");
}

// The DAC loaded whole through the write index, read back through the read index
// (the values come back in the read log), then shown through a pel mask.
void dac_and_pel_mask(Session& s) {
  set_mode(0x13);
  for (uint16_t at = 0; at < 64000; ++at)
    pokeb(0xA000, at, static_cast<uint8_t>(at % 320 / 20 + at / 320 / 13 * 16));
  outp(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    outp(0x3C9, static_cast<uint8_t>(i & 63));
    outp(0x3C9, static_cast<uint8_t>((i * 3 + 7) & 63));
    outp(0x3C9, static_cast<uint8_t>((63 - i) & 63));
  }
  (void)inp(0x3C8);
  outp(0x3C7, 0x40);
  for (int k = 0; k < 3 * 8; ++k) (void)inp(0x3C9);
  outp(0x3C6, 0xB7);
  s.shot("dac_and_pel_mask", {&kQemuPelMask});
}

// Registers written and read back through their index ports.
void register_reads(Session& s) {
  unchained();
  seq(0x02, 0x0A);
  gc(0x00, 0x05);
  gc(0x01, 0x0C);
  gc(0x02, 0x03);
  gc(0x03, 0x1A);
  gc(0x04, 0x02);
  gc(0x07, 0x0E);
  gc(0x08, 0x81);
  crtc(0x0C, 0x12);
  crtc(0x0D, 0x34);
  crtc(0x13, 0x28);
  for (uint8_t i : {0x02, 0x04}) (void)read_indexed(0x3C4, i);
  for (uint8_t i = 0; i <= 8; ++i) (void)read_indexed(0x3CE, i);
  for (uint8_t i : {0x0C, 0x0D, 0x13, 0x14, 0x17}) (void)read_indexed(0x3D4, i);
  (void)inp(0x3CC);
  (void)inp(0x3DA);
  outp(0x3C0, 0x30);
  (void)inp(0x3C1);
  gc(0x00, 0x00);
  gc(0x01, 0x00);
  gc(0x02, 0x00);
  gc(0x03, 0x00);
  gc(0x04, 0x00);
  gc(0x07, 0x0F);
  gc(0x08, 0xFF);
  seq(0x02, 0x0F);
  fill_planes(0, 0x10000, pattern);
  s.shot("register_reads");
}

// DOSBox stores a byte as it is under chain-4, past the map mask and the graphics
// controller; a VGA only takes plane and address from the low address bits there, and
// writes through the map mask and the whole write path as ever. Rows 20-159 are the
// bands drawn through them.
const ExclusionRule kChain4PlainStores{
    "dosbox-chain4-plain-stores", on(Peer::dosbox),
    [](const Machine&, int, int y) { return y >= 20 && y < 160; }};
// QEMU honours the map mask under chain-4 (rows 20-39 agree) but stores the byte past
// the rest of the write path, as DOSBox does.
const ExclusionRule kQemuChain4WritePath{
    "qemu-chain4-plain-write-path", on(Peer::qemu),
    [](const Machine&, int, int y) { return y >= 40 && y < 160; }};

// A row of the unchained mode that runs past the end of the planes goes on at 0x0000
// on a VGA, whose address counter has 16 bits; DOSBox shows the rest of that one row
// black (rows that start past the end wrap as they should). Those pixels.
const ExclusionRule kRowWrap{
    "dosbox-row-wrap", on(Peer::dosbox), [](const Machine& m, int x, int y) {
      const platform::pc::Crtc& c = m.vga().crtc;
      const uint32_t row = c.start_address() + static_cast<uint32_t>(y) * c.row_pitch();
      return row <= 0xFFFF && row + static_cast<uint32_t>(x) / 4 > 0xFFFF;
    }};

// QEMU shows black from the end of the planes on, where the VGA goes on at 0x0000, in
// rows that start past the end as well.
const ExclusionRule kQemuNoWrap{
    "qemu-no-wrap-past-the-planes", on(Peer::qemu), [](const Machine& m, int x, int y) {
      const platform::pc::Crtc& c = m.vga().crtc;
      return c.start_address() + static_cast<uint32_t>(y) * c.row_pitch() +
                 static_cast<uint32_t>(x) / 4 >
             0xFFFF;
    }};

void row_past_the_planes(Session& s) {
  unchained();
  fill_planes(0, 0x10000, pattern);
  crtc(0x0C, 0xE0);  // 40 rows of 80 bytes before the end of the planes
  crtc(0x0D, 0x00);
  s.shot("row_past_the_planes", {&kRowWrap, &kQemuNoWrap});
}

// The graphics controller and map mask under chain-4: a band of 20 rows each, all
// drawn over a first band of plain stores.
void chain4_graphics_controller(Session& s) {
  set_mode(0x13);
  const auto band = [](int n, uint8_t value_step) {
    for (uint16_t at = 0; at < 20 * 320; ++at)
      pokeb(0xA000, static_cast<uint16_t>(n * 20 * 320 + at),
            static_cast<uint8_t>(at * value_step));
  };
  for (int n = 0; n < 10; ++n) band(n, 3);
  seq(0x02, 0x05);  // map mask: planes 0 and 2
  band(1, 5);
  seq(0x02, 0x0F);
  gc(0x01, 0x0F);  // set/reset for all planes
  gc(0x00, 0x09);
  band(2, 7);
  gc(0x01, 0x00);
  gc(0x08, 0x0F);  // bit mask
  band(3, 11);
  gc(0x08, 0xFF);
  // Reads of bytes that the bands above changed differently on the two.
  s.reads_under(kChain4PlainStores, [] {
    gc(0x03, 0x18);  // XOR with the latches, loaded by a read first
    for (uint16_t at = 0; at < 20 * 320; ++at) {
      (void)peekb(0xA000, at);
      pokeb(0xA000, static_cast<uint16_t>(4 * 20 * 320 + at), 0x55);
    }
    gc(0x03, 0x00);
    gc_mode(0x01);  // the latches as they are
    for (uint16_t at = 0; at < 20 * 320; ++at) {
      (void)peekb(0xA000, static_cast<uint16_t>(at + 7));
      pokeb(0xA000, static_cast<uint16_t>(5 * 20 * 320 + at), 0);
    }
  });
  gc_mode(0x02);  // the byte's low bits as colours
  band(6, 1);
  gc_mode(0x03);
  gc(0x00, 0x06);
  band(7, 13);
  gc_mode(0x00);
  s.shot("chain4_graphics_controller", {&kChain4PlainStores, &kQemuChain4WritePath});
}

// Under chain-4 byte A goes to plane A & 3 at offset A & ~3 (the planes then hold the
// picture as four interleaved copies); QEMU stores it at offset A >> 2. The planes are
// read back one by one with chain-4 off.
const ExclusionRule kQemuChain4Offset{"qemu-chain4-offset-a-shr-2", on(Peer::qemu)};

void chain4_addresses(Session& s) {
  set_mode(0x13);
  for (uint16_t at = 0; at < 64; ++at) pokeb(0xA000, at, static_cast<uint8_t>(0x40 + at));
  s.reads_under(kQemuChain4Offset, [] {
    seq(0x04, 0x06);
    for (uint8_t plane = 0; plane < 4; ++plane) {
      gc(0x04, plane);
      for (uint16_t at = 0; at < 64; ++at) (void)peekb(0xA000, at);
    }
    gc(0x04, 0x00);
    seq(0x04, 0x0E);
  });
  s.shot("chain4_addresses");
}

// QEMU's mode 13h shows black where the window passes CRTC address 0x3FFF: its chain-4
// stores (at A >> 2) never reach a plane past 16 KiB, and its display address does not
// wrap there. A VGA's address counter goes on through the planes and wraps at 64 KiB.
const ExclusionRule kQemuChain4Window{
    "qemu-mode13-window-16k", on(Peer::qemu), [](const Machine& m, int x, int y) {
      const platform::pc::Crtc& c = m.vga().crtc;
      return c.start_address() + static_cast<uint32_t>(y) * c.row_pitch() +
                 static_cast<uint32_t>(x) / 4 >
             0x3FFF;
    }};

void mode13_high_start(Session& s) {
  set_mode(0x13);
  for (uint32_t at = 0; at < 0x10000; ++at)
    pokeb(0xA000, static_cast<uint16_t>(at), static_cast<uint8_t>(at / 320 * 3 + at % 320 / 7));
  crtc(0x0C, 0x20);
  crtc(0x0D, 0x00);
  s.shot("mode13_high_start", {&kQemuChain4Window});
}

// What DOSBox does otherwise than a VGA, each shown once; README.md says why.
const ExclusionRule kOverflowBit4Protected{"dosbox-overflow-bit4-protected", on(Peer::dosbox)};
const ExclusionRule kRotateReservedBits{"dosbox-rotate-reserved-bits", on(Peer::dosbox)};
const ExclusionRule kDacPartialEntry{"dosbox-dac-partial-entry", on(Peer::dosbox)};

void dosbox_register_differences(Session& s) {
  unchained();  // leaves registers 0-7 of the CRTC protected
  s.reads_under(kOverflowBit4Protected, [] {
    outp(0x3D4, 0x07);
    outp(0x3D5, static_cast<uint8_t>(inp(0x3D5) ^ 0x10));
    (void)inp(0x3D5);
  });
  s.reads_under(kRotateReservedBits, [] {
    gc(0x03, 0xE0);
    (void)inp(0x3CF);
    gc(0x03, 0x00);
  });
  s.reads_under(kDacPartialEntry, [] {
    outp(0x3C8, 0x40);
    outp(0x3C9, 0x11);
    outp(0x3C9, 0x22);
    outp(0x3C8, 0x41);  // a new run: the half-written entry 0x40 stays as it was
    outp(0x3C7, 0x40);
    for (int k = 0; k < 3; ++k) (void)inp(0x3C9);
  });
  // Put back what the reads changed, so that the picture is the ordinary one.
  outp(0x3D4, 0x11);
  outp(0x3D5, 0x0C);
  crtc(0x07, 0x3E);
  crtc(0x11, 0x8C);
  fill_planes(0, 0x10000, pattern);
  s.shot("dosbox_register_differences");
}

// Each case takes one snapshot named as it is.
struct Case {
  const char* name;
  void (*run)(Session&);
};

const Case kCases[] = {
    {"mode13_default_palette", mode13_default_palette},
    {"mode13_past_the_picture", mode13_past_the_picture},
    {"mode3_solid_cells", mode3_solid_cells},
    {"text_ninth_column", text_ninth_column},
    {"unchained_320x240", unchained_320x240},
    {"write_modes", write_modes},
    {"read_modes", read_modes},
    {"start_address", start_address},
    {"wide_offset", wide_offset},
    {"pel_panning", pel_panning},
    {"line_compare", line_compare},
    {"double_scan", double_scan},
    {"dac_and_pel_mask", dac_and_pel_mask},
    {"register_reads", register_reads},
    {"dosbox_register_differences", dosbox_register_differences},
    {"chain4_graphics_controller", chain4_graphics_controller},
    {"row_past_the_planes", row_past_the_planes},
    {"chain4_addresses", chain4_addresses},
    {"mode13_high_start", mode13_high_start},
};

// --- The intro ---------------------------------------------------------------------------

// When to take the intro's snapshots: at a refresh of the drop-in, or at the first
// refresh of a frame of the loop (frames counted by the loop's keyboard polls).
struct IntroShot {
  const char* name;
  uint64_t refresh;  // 0: by frame
  uint64_t frame;
};

// The message has 425 glyphs, and each half of the screen draws one every 6 of its
// drawings, so the scroller wraps after 12 * 425 = 5100 frames; the key comes 20
// frames later and the fade takes 64.
constexpr uint64_t kKeyFrame = 5120;
const IntroShot kIntroShots[] = {
    {"intro_falling", 12, 0},
    {"intro_bouncing", 150, 0},
    {"intro_last_bounce", 430, 0},
    {"intro_first_frames", 0, 40},
    {"intro_window_1", 0, 270},
    {"intro_window_2", 0, 570},
    {"intro_window_3", 0, 870},
    {"intro_window_4", 0, 1170},
    {"intro_cycle_2", 0, 1440},
    {"intro_scroller_wrapped", 0, 5112},
    {"intro_fading", 0, kKeyFrame + 20},
    {"intro_faded", 0, kKeyFrame + 60},
};
constexpr const char* kIntroEnd = "intro_text_mode";

}  // namespace

std::vector<std::string> planned_shots() {
  bool fuzz_only = false;
  const FuzzPlan plan = fuzz_plan(&fuzz_only);
  std::vector<std::string> out;
  if (!fuzz_only) {
    for (const Case& c : kCases) out.emplace_back(c.name);
    for (const IntroShot& i : kIntroShots) out.emplace_back(i.name);
    out.emplace_back(kIntroEnd);
  }
  for (int k = 0; k < plan.programs; ++k) out.push_back(fuzz_shot_name(plan, k));
  return out;
}

void record_all(Session& session) {
  bool fuzz_only = false;
  const FuzzPlan plan = fuzz_plan(&fuzz_only);
  if (!fuzz_only) {
    record_cases(session);
    record_intro(session);
  }
  record_fuzz(session, plan);
}

void record_cases(Session& session) {
  Machine m;
  for (const Case& c : kCases) session.run(m, [&] { c.run(session); });
}

void record_intro(Session& session) {
  Machine m;
  size_t next = 0;
  uint64_t frames_seen = 0;
  bool key_pressed = false;
  session.run(
      m,
      [&] {
        tav::main();
        session.shot(kIntroEnd, {&kCursorNinthDot});
      },
      [&](const Refresh& r) {
        const uint64_t frame = session.keyboard_polls();
        if (next < std::size(kIntroShots)) {
          const IntroShot& s = kIntroShots[next];
          if ((s.refresh != 0 && r.index == s.refresh) ||
              (s.refresh == 0 && frame == s.frame && frames_seen != frame)) {
            session.shot_at_refresh(s.name);
            ++next;
          }
        }
        frames_seen = frame;
        if (!key_pressed && frame >= kKeyFrame) key_pressed = m.push_key(tav::kEscapeKey);
      });
  if (next != std::size(kIntroShots)) throw std::logic_error("the intro ended too soon");
}

std::string read_rule(const ExpectedRead& read) {
  // Input status 1 says where the beam is: the replay reads it at another moment.
  if (read.port && read.address == 0x3DA) return "status-timing";
  return {};
}

std::string where_read(const std::vector<Shot>& shots, size_t k) {
  for (const Shot& s : shots)
    if (s.reads_before > k) return "before " + s.name;
  return "after the last snapshot";
}

}  // namespace crosscheck
