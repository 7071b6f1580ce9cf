// The VGA in words and shapes: decoded register texts for known values, the virtual
// screen's layout and the rectangles the display shows.
#include "platform/pc/vga/describe.hpp"

#include <gtest/gtest.h>

#include "platform/seam/dos.hpp"
#include "platform/pc/machine.hpp"
#include "tests/pc/modex_setup.hpp"

using namespace platform;
using platform::pc::RegisterBlock;
using platform::pc::ShownArea;

namespace {

class DescribeTest : public ::testing::Test {
 protected:
  pc::Machine m;
  pc::MachineScope scope{m};
  pc::Vga& vga = m.vga();

  std::string text(RegisterBlock block, int index) {
    for (const pc::RegisterLine& l : pc::describe_registers(vga))
      if (l.block == block && l.index == index) return l.text;
    return "(no line)";
  }
};

TEST_F(DescribeTest, KnownRegisterValuesDecode) {
  test_support::set_unchained_320x240();
  struct Case {
    uint16_t port;  // index port; the word carries index low, value high
    uint8_t index, value;
    RegisterBlock block;
    const char* expect;
  };
  const Case cases[] = {
      {0x3C4, 0x02, 0x05, RegisterBlock::sequencer, "map mask: planes 0 2"},
      {0x3C4, 0x02, 0x00, RegisterBlock::sequencer, "map mask: no planes"},
      {0x3C4, 0x04, 0x06, RegisterBlock::sequencer, "memory mode: chain-4 off, odd/even off"},
      {0x3C4, 0x04, 0x0E, RegisterBlock::sequencer, "memory mode: chain-4 on, odd/even off"},
      {0x3C4, 0x01, 0x21, RegisterBlock::sequencer,
       "clocking: 8-dot characters, dot clock / 1, screen off"},
      {0x3D4, 0x0C, 0x1E, RegisterBlock::crtc, "start address 0x1E00"},
      {0x3D4, 0x0D, 0x80, RegisterBlock::crtc, "start address low 0x80"},
      {0x3D4, 0x13, 0x40, RegisterBlock::crtc, "offset: rows 128 addresses apart"},
      {0x3D4, 0x18, 0xFF, RegisterBlock::crtc, "line compare 1023 (off)"},
      {0x3D4, 0x18, 0x64, RegisterBlock::crtc, "line compare 356"},
      {0x3D4, 0x09, 0x41, RegisterBlock::crtc, "max scan line: 2 lines a row, double scan off"},
      {0x3D4, 0x17, 0xE3, RegisterBlock::crtc, "mode control: byte addressing, sync on"},
      {0x3D4, 0x12, 0xDF, RegisterBlock::crtc, "vertical display end: 480 lines shown"},
      {0x3CE, 0x05, 0x41, RegisterBlock::graphics,
       "graphics mode: write mode 1, read mode 0, 256-colour shift"},
      {0x3CE, 0x03, 0x18, RegisterBlock::graphics, "data rotate: by 0, XOR"},
      {0x3CE, 0x08, 0x00, RegisterBlock::graphics, "bit mask 0x00: all bits from the latches"},
      {0x3CE, 0x08, 0x0F, RegisterBlock::graphics, "bit mask 0x0F"},
      {0x3CE, 0x04, 0x03, RegisterBlock::graphics, "read map select: plane 3"},
  };
  for (const Case& c : cases) {
    // Line compare's bits 8 and 9 are in the overflow and maximum scan line registers.
    if (c.port == 0x3D4 && c.index == 0x18) outpw(0x3D4, c.value == 0xFF ? 0x4109 : 0x0109);
    outpw(c.port, static_cast<uint16_t>(c.index | c.value << 8));
    EXPECT_EQ(text(c.block, c.index), c.expect);
  }
  outp(0x3C8, 7);
  outp(0x3C9, 1);
  EXPECT_EQ(text(RegisterBlock::dac, 1), "writing entry 7, green next");
  EXPECT_EQ(text(RegisterBlock::misc, -1),
            "misc output: CRTC at 0x3D4, dot clock 25.175 MHz, sync --");
  (void)inp(0x3DA);
  outp(0x3C0, 0x33);
  outp(0x3C0, 0x02);
  EXPECT_EQ(text(RegisterBlock::attribute, 0x13), "pel panning 2 (1 pixels)");
}

TEST_F(DescribeTest, TheUnchainedVirtualScreenInterleavesThePlanes) {
  test_support::set_unchained_320x240();
  outpw(0x3D4, 0x4013);  // 128 bytes a row: 512 x 512
  const pc::VirtualScreen s = pc::virtual_screen_of(vga);
  EXPECT_FALSE(s.text);
  EXPECT_EQ(s.width, 512);
  EXPECT_EQ(s.height, 512);
  // Pixel (x, y) in plane x mod 4 at byte y * 128 + x div 4.
  vga.plane_for_writing(1)[3 * 128 + 5] = 0x77;
  vga.plane_for_writing(3)[511 * 128 + 127] = 0x99;
  const auto pixels = pc::virtual_screen_pixels(vga, s);
  EXPECT_EQ(pixels[3 * 512 + 21], 0x77);
  EXPECT_EQ(pixels[511 * 512 + 511], 0x99);
  const pc::PlaneAddress a = pc::plane_address(vga.crtc, s, 21, 3);
  EXPECT_EQ(a.plane, 1);
  EXPECT_EQ(a.offset, 3 * 128 + 5);
}

TEST_F(DescribeTest, ShownAreasFollowStartAddressPanningLineCompareAndTheEndOfMemory) {
  test_support::set_unchained_320x240();
  outpw(0x3D4, 0x4013);
  const pc::VirtualScreen s = pc::virtual_screen_of(vga);
  using Areas = std::vector<ShownArea>;
  EXPECT_EQ(pc::shown_areas(vga, s, 0), (Areas{{0, 0, 320, 240}}));
  EXPECT_EQ(pc::shown_areas(vga, s, 240 * 128), (Areas{{0, 240, 320, 240}}));
  // Past the last row, the display reads on from the start of the planes.
  EXPECT_EQ(pc::shown_areas(vga, s, 400 * 128 + 2), (Areas{{8, 400, 320, 112}, {8, 0, 320, 128}}));
  (void)inp(0x3DA);
  outp(0x3C0, 0x33);
  outp(0x3C0, 0x04);  // two pixels
  EXPECT_EQ(pc::shown_areas(vga, s, 1), (Areas{{6, 0, 320, 240}}));
  // The part below a split shows from address 0, panned alike unless told otherwise.
  // Line compare 199 (scan lines, each row shown twice): rows 100 on come from 0.
  outpw(0x3D4, 0x0109);
  outp(0x3D4, 0x07);
  outp(0x3D5, static_cast<uint8_t>(inp(0x3D5) & ~0x10));
  outpw(0x3D4, 0xC718);
  EXPECT_EQ(pc::shown_areas(vga, s, 0x1000), (Areas{{2, 32, 320, 100}, {2, 0, 320, 140}}));
}

TEST_F(DescribeTest, TextModeIsCells) {
  const pc::VirtualScreen s = pc::virtual_screen_of(vga);  // mode 3 at power-on
  EXPECT_TRUE(s.text);
  EXPECT_EQ(s.width, 80);
  EXPECT_EQ(s.height, 204);
  EXPECT_TRUE(pc::virtual_screen_pixels(vga, s).empty());
  EXPECT_EQ(pc::shown_areas(vga, s, 160), (std::vector<ShownArea>{{0, 2, 80, 25}}));
}

}  // namespace
