// The video BIOS services.
#include <gtest/gtest.h>

#include "platform/seam/dos.hpp"
#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"

using namespace platform;
using platform::pc::Crtc;
using platform::pc::Machine;
using platform::pc::MachineScope;

namespace {

TEST(VideoBios, ModeSetsLoadTheirRegistersAndClearMemoryUnlessBit7) {
  Machine m;
  MachineScope scope(m);
  pc::Vga& vga = m.vga();
  // Power-on is text mode 3, cleared to grey spaces.
  EXPECT_EQ(peekw(0xB800, 0), 0x0720);
  // Mode 3 has 80 by 25 cells of two bytes, so the last cell lies at 80 * 25 * 2 - 2 = 3998; the
  // first and last cells stand for the whole screen.
  EXPECT_EQ(peekw(0xB800, 3998), 0x0720);
  EXPECT_EQ(vga.general.misc_output, 0x67);
  EXPECT_EQ(vga.crtc.reg[Crtc::kMaximumScanLine], 0x4F);
  EXPECT_EQ(m.bda_byte(pc::bda::kVideoMode), 0x03);

  Regs r;
  r.ax = 0x0013;
  int86(0x10, r);
  EXPECT_TRUE(vga.seq.chain4());
  EXPECT_EQ(vga.crtc.reg[Crtc::kUnderlineLocation], 0x40);
  EXPECT_EQ(vga.ac.mode_control(), 0x41);
  EXPECT_EQ(m.bda_byte(pc::bda::kVideoMode), 0x13);
  // Default 256-colour palette: CGA colours, greys, hue ramps, black at the end.
  EXPECT_EQ(vga.dac.entries[15 * 3], 63);
  // An entry is three bytes, red, green and blue, with 63 the full six-bit level; index * 3 is
  // therefore red and index * 3 + 2 blue.
  EXPECT_EQ(vga.dac.entries[31 * 3], 63);
  EXPECT_EQ(vga.dac.entries[32 * 3 + 2], 63);  // 32 is pure blue
  EXPECT_EQ(vga.dac.entries[40 * 3], 63);      // 40 is pure red
  EXPECT_EQ(vga.dac.entries[255 * 3], 0);

  // The byte must be non-zero to tell kept memory from cleared memory, and the mode set with bit 7
  // must come first, because the plain one wipes it.
  pokeb(0xA000, 100, 9);
  r.ax = 0x0093;  // bit 7: keep memory
  int86(0x10, r);
  EXPECT_EQ(peekb(0xA000, 100), 9);
  r.ax = 0x0013;
  int86(0x10, r);
  EXPECT_EQ(peekb(0xA000, 100), 0);
}

TEST(VideoBios, FontInformationPointsAtTheRomFont) {
  Machine m;
  MachineScope scope(m);
  for (uint8_t bh : {3, 4}) {
    Regs r;
    r.ax = 0x1130;
    r.bh(bh);
    int86(0x10, r);
    // The returned pointer starts at its own half of the font, so the peek counts from c - first
    // and the table from c: character 255 is at offset 1016 from the pointer and at 2040 in the
    // table.
    const int first = bh == 3 ? 0 : 128;
    for (int c : {first + 1, first + 65, first + 127})
      for (int row = 0; row < 8; ++row)
        EXPECT_EQ(peekb(r.es, static_cast<uint16_t>(r.bp + (c - first) * 8 + row)),
                  pc::kRomFont8x8[static_cast<size_t>(c * 8 + row)]);
  }
}

TEST(VideoBios, CursorShapeAndPositionReachTheCrtc) {
  Machine m;
  MachineScope scope(m);
  Regs r;
  r.ah(0x01);
  r.cx = 0x2007;
  int86(0x10, r);
  EXPECT_EQ(m.vga().crtc.reg[Crtc::kCursorStart], 0x20);
  EXPECT_EQ(m.vga().crtc.reg[Crtc::kCursorEnd], 0x07);
  // Zeroed registers leave BH at 0, so the position goes to page 0.
  r = {};
  r.ah(0x02);
  r.dx = 0x0305;  // row 3, column 5
  int86(0x10, r);
  EXPECT_EQ(m.vga().crtc.cursor_location(), 3 * 80 + 5);
  EXPECT_EQ(m.bda_word(pc::bda::kCursorPositions), 0x0305);
}

TEST(VideoBios, UnknownFunctionsDoNothingAndAreLoggedOnce) {
  Machine m;
  MachineScope scope(m);
  std::vector<std::string> log;
  m.set_log_sink([&](const std::string& s) { log.push_back(s); });
  const auto before = m.vga().crtc.reg;
  for (int i = 0; i < 3; ++i) {
    Regs r;
    r.ax = 0x0012;  // mode 12h is not emulated
    int86(0x10, r);
    r.ax = 0x4F02;
    int86(0x10, r);
  }
  // Six calls made only two different requests, AX 0012h and 4F02h, hence two lines.
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(m.vga().crtc.reg, before);
}

}  // namespace
