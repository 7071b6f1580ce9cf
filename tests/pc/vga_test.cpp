// The VGA's register blocks and video memory paths, seen through the ports.
#include <gtest/gtest.h>

#include <tuple>

#include "platform/seam/dos.hpp"
#include "platform/pc/machine.hpp"
#include "tests/pc/modex_setup.hpp"

using namespace platform;
using platform::pc::AttributeController;
using platform::pc::Crtc;
using platform::pc::Machine;
using platform::pc::MachineScope;

namespace {

class VgaTest : public ::testing::Test {
 protected:
  Machine m;
  MachineScope scope{m};
  pc::Vga& vga = m.vga();
};

TEST_F(VgaTest, CrtcWriteProtectGuardsRegisters0To7ButLineCompareBit8) {
  test_support::set_unchained_320x240();  // leaves bit 7 of 0x11 set
  ASSERT_TRUE(vga.crtc.protected_0_7());
  struct Case {
    uint8_t index, value, expect;
  };
  const Case cases[] = {
      {0x00, 0x11, 0x5F},  // horizontal total kept
      {0x06, 0x22, 0x0D},  // vertical total kept
      {0x07, 0x00, 0x2E},  // overflow: only bit 4 takes the write
      {0x09, 0x00, 0x00},  // outside the protected range
      {0x13, 0x40, 0x40},
  };
  for (const Case& c : cases) {
    outp(0x3D4, c.index);
    outp(0x3D5, c.value);
    EXPECT_EQ(vga.crtc.reg[c.index], c.expect) << int(c.index);
  }
  outp(0x3D4, 0x11);
  outp(0x3D5, 0x0C);  // unlock
  outpw(0x3D4, 0x1100);
  EXPECT_EQ(vga.crtc.reg[Crtc::kHorizontalTotal], 0x11);
}

TEST_F(VgaTest, GraphicsControllerRegistersReadBackOnlyTheBitsTheyHave) {
  const uint8_t widths[] = {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};
  for (uint8_t index = 0; index < 9; ++index) {
    outpw(0x3CE, static_cast<uint16_t>(index | 0xFF00));
    EXPECT_EQ(inp(0x3CF), widths[index]) << int(index);
    outp(0x3CF, 0x00);
    EXPECT_EQ(inp(0x3CF), 0x00) << int(index);
  }
}

TEST_F(VgaTest, WordWriteToAnIndexPortCarriesIndexLowValueHigh) {
  m.set_trace(true);
  outpw(0x3C4, 0x0A02);
  outpw(0x3CE, 0x0308);
  outpw(0x3D4, 0x2A13);
  EXPECT_EQ(vga.seq.map_mask(), 0x0A);
  EXPECT_EQ(vga.gc.bit_mask(), 0x03);
  EXPECT_EQ(vga.crtc.reg[Crtc::kOffset], 0x2A);
  EXPECT_EQ(m.trace().size(), 3u);  // one bus cycle each
}

TEST_F(VgaTest, MapMaskPicksPlanesAndTheLatchesCopyAllFour) {
  test_support::set_unchained_320x240();
  // Four different bytes at offset 10, one per plane.
  for (int p = 0; p < 4; ++p) {
    outpw(0x3C4, static_cast<uint16_t>(0x0002 | (1 << (p + 8))));
    pokeb(0xA000, 10, static_cast<uint8_t>(0x10 + p));
  }
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga.plane(p)[10], 0x10 + p);

  // Bit mask 0: a write stores the latches, whatever the CPU sends, in enabled planes.
  outpw(0x3CE, 0x0008);
  outpw(0x3C4, 0x0B02);  // planes 0, 1, 3
  (void)peekb(0xA000, 10);
  pokeb(0xA000, 20, 0xEE);
  outpw(0x3CE, 0xFF08);
  EXPECT_EQ(vga.plane(0)[20], 0x10);
  EXPECT_EQ(vga.plane(1)[20], 0x11);
  EXPECT_EQ(vga.plane(2)[20], 0x00);
  EXPECT_EQ(vga.plane(3)[20], 0x13);

  // Read map select chooses the plane a CPU read returns.
  for (uint8_t p = 0; p < 4; ++p) {
    outpw(0x3CE, static_cast<uint16_t>(0x0004 | (p << 8)));
    EXPECT_EQ(peekb(0xA000, 10), 0x10 + p);
  }
}

TEST_F(VgaTest, Chain4SpreadsConsecutiveAddressesOverThePlanes) {
  Regs r;
  r.ax = 0x13;
  int86(0x10, r);
  for (uint16_t a = 0; a < 8; ++a) pokeb(0xA000, a, static_cast<uint8_t>(a + 1));
  EXPECT_EQ(vga.plane(0)[0], 1);
  EXPECT_EQ(vga.plane(1)[0], 2);
  EXPECT_EQ(vga.plane(3)[0], 4);
  EXPECT_EQ(vga.plane(0)[4], 5);
  EXPECT_EQ(vga.plane(2)[4], 7);
  for (uint16_t a = 0; a < 8; ++a) EXPECT_EQ(peekb(0xA000, a), a + 1);
}

TEST_F(VgaTest, WriteModesAndLogicalFunctions) {
  test_support::set_unchained_320x240();
  outpw(0x3C4, 0x0F02);
  pokeb(0xA000, 0, 0xF0);
  (void)peekb(0xA000, 0);  // latches all 0xF0
  struct Case {
    uint16_t mode, rotate, set_reset, enable, mask;
    uint8_t cpu;
    uint8_t expect_plane0, expect_plane1;
  };
  const Case cases[] = {
      {0x0005, 0x0003, 0x0000, 0x0001, 0xFF08, 0x0F, 0x0F, 0x0F},  // replace
      {0x0005, 0x0803, 0x0000, 0x0001, 0xFF08, 0x3C, 0x30, 0x30},  // AND latch
      {0x0005, 0x1003, 0x0000, 0x0001, 0xFF08, 0x3C, 0xFC, 0xFC},  // OR latch
      {0x0005, 0x1803, 0x0000, 0x0001, 0xFF08, 0x3C, 0xCC, 0xCC},  // XOR latch
      {0x0005, 0x0003, 0x0100, 0x0101, 0x0F08, 0x00, 0xFF, 0xF0},  // set/reset plane 0, mask
      {0x0105, 0x0003, 0x0000, 0x0001, 0xFF08, 0x00, 0xF0, 0xF0},  // write mode 1: latches
      {0x0205, 0x0003, 0x0000, 0x0001, 0x3C08, 0x01, 0xFC, 0xC0},  // write mode 2: colour 1
  };
  for (const Case& c : cases) {
    for (uint16_t w : {c.mode, c.rotate, c.set_reset, c.enable, c.mask}) outpw(0x3CE, w);
    pokeb(0xA000, 4, c.cpu);
    EXPECT_EQ(vga.plane(0)[4], c.expect_plane0) << std::hex << c.mode << " " << c.rotate;
    EXPECT_EQ(vga.plane(1)[4], c.expect_plane1) << std::hex << c.mode << " " << c.rotate;
  }
}

TEST_F(VgaTest, DacCountsThreeAccessesPerEntryAndKeepsSixBits) {
  outp(0x3C8, 254);
  for (uint8_t v : {0x3F, 0xFF, 0x41, 1, 2, 3, 4, 5, 6}) outp(0x3C9, v);
  EXPECT_EQ(vga.dac.entries[254 * 3], 0x3F);
  EXPECT_EQ(vga.dac.entries[254 * 3 + 1], 0x3F);  // 0xFF keeps its low 6 bits
  EXPECT_EQ(vga.dac.entries[254 * 3 + 2], 0x01);
  EXPECT_EQ(vga.dac.entries[255 * 3], 1);
  EXPECT_EQ(vga.dac.entries[0], 4);  // the index wrapped from 255 to 0
  EXPECT_EQ(inp(0x3C8), 1);
  outp(0x3C7, 255);
  EXPECT_EQ(inp(0x3C9), 1);
  EXPECT_EQ(inp(0x3C9), 2);
  EXPECT_EQ(inp(0x3C9), 3);
  EXPECT_EQ(inp(0x3C9), 4);  // entry 0
  EXPECT_EQ(inp(0x3C7), 0x03);
}

TEST_F(VgaTest, AttributeFlipFlopResetsOnStatusRead) {
  (void)inp(0x3DA);
  outp(0x3C0, 0x33);  // index 0x13 with the display on
  outp(0x3C0, 0x04);
  EXPECT_EQ(vga.ac.pel_panning(), 4);
  outp(0x3C0, 0x33);  // an index: the flip-flop now expects data
  (void)inp(0x3DA);   // back to index
  outp(0x3C0, 0x33);  // so this is an index again, not data (which would pan by 3)
  outp(0x3C0, 0x06);
  EXPECT_EQ(vga.ac.pel_panning(), 6);
  EXPECT_TRUE(vga.ac.pas);
  // With the display on, the palette registers refuse writes.
  (void)inp(0x3DA);
  outp(0x3C0, 0x21);
  outp(0x3C0, 0x3F);
  EXPECT_EQ(vga.ac.reg[AttributeController::kPalette + 1], 0x01);
}

// Every block answers an index past its last register alike: reads 0xFF, writes change
// nothing.
TEST_F(VgaTest, IndicesPastTheLastRegisterReadFFAndKeepNoValue) {
  Regs regs;
  regs.ax = 0x0003;
  int86(0x10, regs);  // the CRTC at 0x3D4
  const auto before = std::make_tuple(vga.seq.reg, vga.crtc.reg, vga.gc.reg, vga.ac.reg);
  struct Case {
    const char* block;
    uint16_t index_port;
    uint8_t index;
  };
  const Case cases[] = {{"sequencer", 0x3C4, 0x05},
                        {"sequencer", 0x3C4, 0x07},
                        {"CRTC", 0x3D4, 0x19},
                        {"CRTC", 0x3D4, 0x1F},
                        {"graphics controller", 0x3CE, 0x09},
                        {"graphics controller", 0x3CE, 0x0F}};
  for (const Case& c : cases) {
    outp(c.index_port, c.index);
    outp(static_cast<uint16_t>(c.index_port + 1), 0x5A);
    EXPECT_EQ(inp(static_cast<uint16_t>(c.index_port + 1)), 0xFF) << c.block << " " << int(c.index);
  }
  for (uint8_t index : {0x15, 0x1F}) {
    (void)inp(0x3DA);
    outp(0x3C0, static_cast<uint8_t>(index | 0x20));
    outp(0x3C0, 0x5A);
    EXPECT_EQ(inp(0x3C1), 0xFF) << "attribute controller " << int(index);
  }
  EXPECT_TRUE(before == std::make_tuple(vga.seq.reg, vga.crtc.reg, vga.gc.reg, vga.ac.reg));
}

}  // namespace
