// Refreshes composed from known memory and registers.
#include <gtest/gtest.h>

#include "platform/pc/dos.hpp"
#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"
#include "tests/platform/modex_setup.hpp"

using namespace platform;
using platform::pc::Machine;
using platform::pc::MachineScope;
using platform::pc::Refresh;

namespace {

// Returns the three bytes by value, so the result stays usable when r is a temporary, as in
// at(m.compose_now(), 0, 0).
std::array<uint8_t, 3> at(const Refresh& r, int x, int y) {
  const uint8_t* p = r.pixel(x, y);
  return {p[0], p[1], p[2]};
}

// The index goes first, then red, green and blue in that order, since the DAC counts three data
// writes per entry. Each component keeps six bits, so 63 is full intensity.
void set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  outp(0x3C8, index);
  outp(0x3C9, r);
  outp(0x3C9, g);
  outp(0x3C9, b);
}

// Four neighbouring pixels share one offset, one per plane, and a row is 80 bytes. For (5, 3) the
// mask word is 0x0202, plane 1, and the offset is 3 * 80 + 1 = 241. The map mask stays on that
// single plane afterwards.
void put_unchained(int x, int y, uint8_t colour) {
  outpw(0x3C4, static_cast<uint16_t>(0x0002 | (0x100 << (x & 3))));
  pokeb(0xA000, static_cast<uint16_t>(y * 80 + x / 4), colour);
}

// The status read puts the attribute flip-flop back to index, so 0x33 cannot land as data. Its bit
// 5 keeps the display on while index 0x13 is selected; 0x13 alone would blank the picture.
void set_panning(uint8_t value) {
  (void)inp(0x3DA);
  outp(0x3C0, 0x33);
  outp(0x3C0, value);
}

TEST(Scanout, UnchainedPixelsGoThroughTheDacWithSixBitExpansion) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  set_dac(7, 63, 32, 1);
  put_unchained(5, 3, 7);
  put_unchained(319, 239, 7);
  const Refresh r = m.compose_now();
  ASSERT_EQ(r.width, 320);
  ASSERT_EQ(r.height, 240);
  const std::array<uint8_t, 3> expect{255, 130, 4};  // (v << 2) | (v >> 4)
  EXPECT_EQ(at(r, 5, 3), expect);
  EXPECT_EQ(at(r, 319, 239), expect);
  // Pixel (4, 3) shares offset 241 with (5, 3) but sits in plane 0, so it lights up if the write
  // reaches the wrong plane.
  EXPECT_EQ(at(r, 4, 3), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(Scanout, PelPanningShiftsByHalfItsValueAndStartAddressByBytes) {
  struct Case {
    uint8_t panning;
    uint16_t start;
    int expect_x;  // where pixel (9, 0) of memory appears
    int expect_y;
  };
  // The expected column is 9 - panning / 2 - 4 * start: panning 2 with start 2 gives 9 - 1 - 8 =
  // 0. A start of 80 is one whole row, which moves pixel (9, 0) off the top, hence -1, and brings
  // (9, 1) to row 0.
  const Case cases[] = {{0, 0, 9, 0}, {2, 0, 8, 0}, {6, 0, 6, 0},
                        {0, 1, 5, 0}, {2, 2, 0, 0}, {0, 80, 9, -1}};
  for (const Case& c : cases) {
    // A new machine per case keeps pixels and registers from carrying over to the next.
    Machine m;
    MachineScope scope(m);
    test_support::set_unchained_320x240();
    set_dac(9, 63, 63, 63);
    put_unchained(9, 0, 9);
    put_unchained(9, 1, 9);
    set_panning(c.panning);
    // The high byte of start already sits where the word write carries its value; the low byte has
    // to be shifted up. Start 80 gives 0x000C, then 0x500D.
    outpw(0x3D4, static_cast<uint16_t>(0x0C | (c.start & 0xFF00)));
    outpw(0x3D4, static_cast<uint16_t>(0x0D | ((c.start & 0xFF) << 8)));
    m.vga().latch_start_address();
    const Refresh r = m.compose_now();
    const int y = c.expect_y < 0 ? 0 : c.expect_y;
    EXPECT_EQ(at(r, c.expect_x, y)[0], 255) << int(c.panning) << " " << c.start;
    int lit = 0;
    for (int x = 0; x < 320; ++x) lit += at(r, x, 0)[0] == 255;
    EXPECT_EQ(lit, 1);
  }
}

TEST(Scanout, LineCompareRestartsAddressingAtZero) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  set_dac(3, 0, 63, 0);
  put_unchained(0, 0, 3);
  // Line compare 199 (scan lines): the row beginning at scan line 200 shows memory row 0.
  outp(0x3D4, 0x11);
  outp(0x3D5, 0x0C);
  // 0xC7 is 199, the low eight bits of line compare. Bit 8 lives in bit 4 of register 7 and bit 9
  // in bit 6 of register 9, so both are cleared while the other bits there are kept.
  outpw(0x3D4, 0xC718);
  outp(0x3D4, 0x07);
  outp(0x3D5, static_cast<uint8_t>(m.vga().crtc.reg[7] & ~0x10));
  outp(0x3D4, 0x09);
  outp(0x3D5, static_cast<uint8_t>(m.vga().crtc.reg[9] & ~0x40));
  const Refresh r = m.compose_now();
  EXPECT_EQ(at(r, 0, 0)[1], 255);
  EXPECT_EQ(at(r, 0, 100)[1], 255);
  EXPECT_EQ(at(r, 0, 99)[1], 0);
  EXPECT_EQ(at(r, 0, 101)[1], 0);
}

TEST(Scanout, Mode13hShowsChainedBytesInOrder) {
  Machine m;
  MachineScope scope(m);
  Regs regs;
  regs.ax = 0x13;
  int86(0x10, regs);
  // Offsets 3207 and 3208 fall in planes 3 and 0, so the pair crosses a group of four.
  pokeb(0xA000, 320 * 10 + 7, 15);  // default palette entry 15 is white
  pokeb(0xA000, 320 * 10 + 8, 4);   // and 4 is red
  const Refresh r = m.compose_now();
  ASSERT_EQ(r.width, 320);
  ASSERT_EQ(r.height, 200);
  EXPECT_EQ(at(r, 7, 10), (std::array<uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(at(r, 8, 10), (std::array<uint8_t, 3>{170, 0, 0}));
}

TEST(Scanout, TextCellsUseAttributesFontAndCursor) {
  Machine m;
  MachineScope scope(m);
  // 'A' in bright white on blue at row 2, column 3; a blinking cell at column 5.
  pokew(0xB800, (2 * 80 + 3) * 2, 0x1F41);
  pokew(0xB800, (2 * 80 + 5) * 2, 0xC441);
  Regs regs;
  regs.ah(0x02);
  regs.dx = 0x0A0A;  // row 10, column 10
  int86(0x10, regs);
  const Refresh shown = m.compose_now();  // refresh 0: blink and cursor phases on
  ASSERT_EQ(shown.width, 720);
  ASSERT_EQ(shown.height, 400);
  const int x0 = 3 * 9, y0 = 2 * 16;
  const uint8_t* glyph = &pc::kRomFont8x8['A' * 8];
  for (int row = 0; row < 16; ++row) {
    for (int px = 0; px < 9; ++px) {
      // The 8x8 glyph is stretched to 16 lines by using each font byte twice, leftmost pixel in
      // bit 7. The ninth column of this cell is background.
      const bool on = px < 8 && ((glyph[row / 2] >> (7 - px)) & 1);
      const auto expect =
          on ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 0, 170};
      EXPECT_EQ(at(shown, x0 + px, y0 + row), expect) << row << "," << px;
    }
  }
  // Cursor lines 13 and 14 of the cell at row 10, column 10, in its foreground grey.
  EXPECT_EQ(at(shown, 10 * 9 + 2, 10 * 16 + 13), (std::array<uint8_t, 3>{170, 170, 170}));
  EXPECT_EQ(at(shown, 10 * 9 + 2, 10 * 16 + 12), (std::array<uint8_t, 3>{0, 0, 0}));

  // In the blink's off phase the blinking cell shows only its background (red, as bit 7
  // of the attribute is the blink bit and not intensity).
  Refresh later;
  m.vga().compose(later, m.text_memory(), pc::kRomFont8x8.data(), 16);
  const int bx = 5 * 9;
  for (int row = 0; row < 16; ++row)
    for (int px = 0; px < 9; ++px)
      EXPECT_EQ(at(later, bx + px, y0 + row), (std::array<uint8_t, 3>{170, 0, 0}));
}

TEST(Scanout, BlankWhileTheSequencerIsInResetOrTheAttributeDisplayIsOff) {
  Machine m;
  MachineScope scope(m);
  // Attribute 0x7F has a non-black foreground and background and no blink bit, so a black corner
  // pixel can only come from blanking.
  pokew(0xB800, 0, 0x7FDB);
  EXPECT_NE(at(m.compose_now(), 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
  (void)inp(0x3DA);
  outp(0x3C0, 0x00);  // PAS clear: display off
  EXPECT_EQ(at(m.compose_now(), 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
  outp(0x3C0, 0x20);
  outpw(0x3C4, 0x0100);
  EXPECT_EQ(at(m.compose_now(), 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
}

}  // namespace
