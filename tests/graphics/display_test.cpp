// Mode set, display record, window, retrace waits and DAC loads.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/graphics/modex_fixture.hpp"

namespace modex_test {
namespace {

using modex::DISPLAY_STATE;

// Tests that set no mode themselves run in the one the fixture leaves, which
// ClearScreenFillsTheActivePageOnly expects to be 512 x 512.
class DisplayTest : public ModexTest {};

struct ModeCase {
  uint16_t mode, xsize, ysize, pages;
  // Width is in bytes, xsize / 4. The page size is width * ysize kept in 16 bits, so 128 * 512 =
  // 65536 becomes 0. The largest offsets are what the virtual screen has beyond 320 x 240: 512 -
  // 320 = 192 and 512 - 240 = 272.
  uint16_t width, page_size, max_x, max_y;
  std::vector<uint16_t> page_addr;
  // Half the byte width, as the CRTC counts this offset in units of two bytes here: 128 gives 64.
  uint8_t crtc_offset;
};

TEST_F(DisplayTest, ModeSetFillsTheRecord) {
  const ModeCase cases[] = {
      {4, 512, 512, 1, 128, 0, 192, 272, {0}, 64},
      {0, 320, 240, 3, 80, 19200, 0, 0, {0, 19200, 38400}, 40},
      {7, 320, 240, 3, 80, 19200, 0, 0, {0, 19200, 38400}, 40},  // the mode is ignored
      {4, 640, 400, 2, 160, 64000, 320, 160, {0, 64000}, 80},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.xsize << "x" << c.ysize << " pages " << c.pages);
    // A new machine per case keeps the registers and memory of one mode from helping the next one
    // pass.
    platform::pc::Machine fresh;
    platform::pc::MachineScope s(fresh);
    // Dirty the planes first, so that the zeroes found below must come from the mode set.
    for (int p = 0; p < 4; ++p) std::fill_n(fresh.vga().plane_for_writing(p), 0x10000, uint8_t{0xA5});

    EXPECT_EQ(modex::SET_VGA_MODEX(c.mode, c.xsize, c.ysize, c.pages), 0xFFFF);

    const modex::DisplayState& r = DISPLAY_STATE;
    EXPECT_EQ(r.SCREEN_WIDTH, c.width);
    EXPECT_EQ(r.SCREEN_HEIGHT, c.ysize);
    EXPECT_EQ(r.LAST_PAGE, c.pages);
    // Only the pages the mode makes are compared; later entries keep what they held, as the next
    // test shows.
    for (size_t i = 0; i < c.page_addr.size(); ++i) EXPECT_EQ(r.PAGE_ADDR[i], c.page_addr[i]);
    EXPECT_EQ(r.PAGE_SIZE, c.page_size);
    EXPECT_EQ(r.MAX_XOFFSET, c.max_x);
    EXPECT_EQ(r.MAX_YOFFSET, c.max_y);
    EXPECT_EQ(r.DISPLAY_PAGE, 0);
    EXPECT_EQ(r.ACTIVE_PAGE, 0);
    EXPECT_EQ(r.CURRENT_PAGE, 0);
    EXPECT_EQ(r.CURRENT_SEGMENT, 0xA000);
    EXPECT_EQ(r.CURRENT_XOFFSET, 0);
    EXPECT_EQ(r.CURRENT_YOFFSET, 0);
    EXPECT_EQ(r.CURRENT_MOFFSET, 0);
    EXPECT_EQ(fresh.vga().crtc.reg[platform::pc::Crtc::kOffset], c.crtc_offset);
    for (int p = 0; p < 4; ++p) {
      const uint8_t* plane = fresh.vga().plane(p);
      EXPECT_TRUE(std::all_of(plane, plane + 0x10000, [](uint8_t b) { return b == 0; }))
          << "plane " << p;
    }
  }
}

TEST_F(DisplayTest, ModeSetKeepsPageEntriesBeyondThePagesItMakes) {
  // Four pages of 80 * 200 = 16000 bytes fill entries 0 to 3; the one-page mode that follows
  // rewrites entry 0 alone.
  modex::SET_VGA_MODEX(0, 320, 200, 4);
  modex::SET_VGA_MODEX(4, 512, 512, 1);
  EXPECT_EQ(DISPLAY_STATE.PAGE_ADDR[0], 0);
  EXPECT_EQ(DISPLAY_STATE.PAGE_ADDR[1], 16000);
  EXPECT_EQ(DISPLAY_STATE.PAGE_ADDR[2], 32000);
  EXPECT_EQ(DISPLAY_STATE.PAGE_ADDR[3], 48000);
}

TEST_F(DisplayTest, ModeSetFontPointersReachTheRomFont) {
  // The font is read where the BIOS said it is; compare with a direct BIOS call.
  for (uint8_t which : {3, 4}) {
    // Function 0x1130 takes the font selector in BH and returns the pointer in ES:BP.
    platform::Regs r;
    r.ax = 0x1130;
    r.bh(which);
    platform::int86(0x10, r);
    const platform::FarPtr got = which == 3 ? DISPLAY_STATE.CHARSET_LOW : DISPLAY_STATE.CHARSET_HI;
    EXPECT_EQ(got.segment, r.es);
    EXPECT_EQ(got.offset, r.bp);
  }
}

TEST_F(DisplayTest, ModeSetTalksToTheAdapterInOrder) {
  modex::SET_VGA_MODEX(4, 512, 512, 1);
  const std::vector<BusEvent>& t = m.trace();

  std::vector<uint16_t> interrupts;
  for (const BusEvent& e : t)
    if (e.kind == Kind::interrupt) interrupts.push_back(e.value);
  EXPECT_EQ(interrupts, (std::vector<uint16_t>{0x0013, 0x1130, 0x1130}));
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.front().kind, Kind::interrupt);

  const std::vector<Io> io = port_io();
  // Guards the fixed index below: eight writes come before the unlock read, which makes it io[8].
  ASSERT_GE(io.size(), 10u);
  // The value depends on what the BIOS mode set left there, so it is taken from the trace, and the
  // write after it must be the same value with bit 7 cleared.
  const int crtc11 = io[8].value;  // what the unlock read found
  std::vector<Io> expected = {
      {'w', 0x3C4, 0x04},          {'w', 0x3C5, 0x06},    // memory mode: unchained
      {'w', 0x3C4, 0x00},          {'w', 0x3C5, 0x01},    // sequencer reset
      {'w', 0x3C2, 0xE3},                                 // misc output
      {'w', 0x3C4, 0x00},          {'w', 0x3C5, 0x03},    // sequencer running
      {'w', 0x3D4, 0x11},          {'r', 0x3D5, crtc11},  // unlock 0x00-0x07
      {'w', 0x3D5, crtc11 & 0x7F},
  };
  // The order matters: 0x00 to 0x07 are written while register 0x11 is unlocked, and the 0x8C
  // written to 0x11 sets bit 7 and locks them again. The last pair is the row offset, 0x40 = 128 /
  // 2, which follows from the virtual width.
  const int timing[][2] = {{0x00, 0x5F}, {0x01, 0x4F}, {0x02, 0x50}, {0x03, 0x82}, {0x04, 0x54},
                           {0x05, 0x80}, {0x06, 0x0D}, {0x07, 0x3E}, {0x10, 0xEA}, {0x11, 0x8C},
                           {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x06}, {0x09, 0x41}, {0x14, 0x00},
                           {0x17, 0xE3}, {0x13, 0x40}};
  for (const auto& [index, value] : timing) {
    expected.push_back({'w', 0x3D4, index});
    expected.push_back({'w', 0x3D5, value});
  }
  // With the Map Mask at 0x0F one CPU write reaches four planes, so 0x10000 writes clear all 256
  // KiB.
  expected.push_back({'w', 0x3C4, 0x02});
  expected.push_back({'w', 0x3C5, 0x0F});
  EXPECT_EQ(io, expected);

  // All four planes cleared whole: every offset once, in order, with all planes on.
  const std::vector<Write> writes = video_writes();
  ASSERT_EQ(writes.size(), 0x10000u);
  for (int i = 0; i < 0x10000; ++i) {
    // Stop at the first mismatch, or one shifted write could report thousands of failures.
    if (writes[i] != Write{0x0F, i, 0}) {
      ADD_FAILURE() << "write " << i << " is " << writes[i];
      break;
    }
  }
  // In phases: the BIOS mode set, the registers, the clear, the two font look-ups.
  std::string phases;
  for (const BusEvent& e : t) {
    const char c = e.kind == Kind::interrupt      ? 'i'
                   : e.kind == Kind::memory_write ? 'm'
                   : e.kind == Kind::memory_read  ? 'r'
                                                  : 'p';
    // Runs of the same kind collapse into one letter, but each interrupt gets its own, which is
    // why the two font look-ups show as ii.
    if (c == 'i' || phases.empty() || phases.back() != c) phases += c;
  }
  EXPECT_EQ(phases, "ipmii");
}

TEST_F(DisplayTest, ModeGives320x240At59_71Hz) {
  // The picture is the visible 320 x 240, not the larger virtual screen. The rate follows from 800
  // dots by 527 lines at the VGA's 25.175 MHz clock: 25175000 / 421600 = 59.71.
  const platform::pc::Refresh r = m.compose_now();
  EXPECT_EQ(r.width, 320);
  EXPECT_EQ(r.height, 240);
  EXPECT_NEAR(r.rate_hz, 59.71, 0.01);
  EXPECT_NEAR(m.timing().rate_hz(), 59.71, 0.01);
}

TEST_F(DisplayTest, ScanOutShowsThePlanesThroughTheWindow) {
  // DAC components have six bits, so 63 is full intensity and scans out as 255.
  modex::SET_DAC_REGISTER(1, 63, 0, 0);
  modex::SET_POINT(5, 3, 1);
  platform::pc::Refresh r = m.compose_now();
  EXPECT_EQ(r.pixel(5, 3)[0], 255);
  EXPECT_EQ(r.pixel(4, 3)[0], 0);

  // One pixel of pel panning brings the red pixel to x = 4.
  modex::SET_WINDOW(0, 1, 0);
  // SET_WINDOW returns only after a retrace has begun, so the picture can be composed at once with
  // the new window.
  r = m.compose_now();
  EXPECT_EQ(r.pixel(4, 3)[0], 255);
  EXPECT_EQ(r.pixel(5, 3)[0], 0);

  // A byte of start address and a row: (5, 3) seen from (4, 1) sits at (1, 2).
  modex::SET_WINDOW(0, 4, 1);
  r = m.compose_now();
  EXPECT_EQ(r.pixel(1, 2)[0], 255);
}

TEST_F(DisplayTest, ClearScreenFillsTheActivePageOnly) {
  // The page size has wrapped to 0, so the fill has nothing to write.
  modex::CLEAR_VGA_SCREEN(0x33);  // 512 x 512: PAGE_SIZE 0
  EXPECT_TRUE(video_writes().empty());

  modex::SET_VGA_MODEX(0, 320, 240, 3);
  m.clear_trace();
  // Only the low byte, 0x33, is the colour. Each write covers four pixels, so 320 * 240 pixels
  // take 19200 writes.
  modex::CLEAR_VGA_SCREEN(0x1233);
  EXPECT_EQ(video_writes().size(), 19200u);
  for (int p = 0; p < 4; ++p) {
    const uint8_t* plane = m.vga().plane(p);
    EXPECT_TRUE(std::all_of(plane, plane + 19200, [](uint8_t b) { return b == 0x33; }));
    // The first byte of the next page still holds the zero from the mode set.
    EXPECT_EQ(plane[19200], 0);
  }
}

struct WindowCase {
  uint16_t xsize, ysize, pages;
  uint16_t page, x, y;
  // moffset is y * width + x / 4, and start adds the page address. For 5,240 that is 240 * 128 + 1
  // = 30721 = 0x7801.
  uint16_t moffset, start;
  // Twice the pixel remainder, (x % 4) * 2: x = 5 gives 2 and x = 7 gives 6.
  uint8_t panning;
};

TEST_F(DisplayTest, SetWindowWritesStartThenPanning) {
  const WindowCase cases[] = {
      {512, 512, 1, 0, 5, 240, 240 * 128 + 1, 0x7801, 2},
      {512, 512, 1, 0, 0, 0, 0, 0, 0},
      {512, 512, 1, 0, 7, 1, 129, 129, 6},
      {320, 240, 3, 2, 4, 1, 81, 38400 + 81, 0},  // the page adds to the start only
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " at " << c.x << "," << c.y);
    modex::SET_VGA_MODEX(0, c.xsize, c.ysize, c.pages);
    // Leave the attribute controller expecting data: the waits' status reads must
    // set it back to expecting an index.
    platform::outp(0x3C0, 0x33);
    // Clear only after the write above, or it would be counted among the attribute writes of the
    // call.
    m.clear_trace();

    modex::SET_WINDOW(c.page, c.x, c.y);

    EXPECT_EQ(DISPLAY_STATE.CURRENT_MOFFSET, c.moffset);
    EXPECT_EQ(DISPLAY_STATE.DISPLAY_PAGE, c.page);
    EXPECT_EQ(writes_to({0x3D4, 0x3D5}), (std::vector<Io>{{'w', 0x3D4, 0x0D},
                                                          {'w', 0x3D5, c.start & 0xFF},
                                                          {'w', 0x3D4, 0x0C},
                                                          {'w', 0x3D5, c.start >> 8}}));
    // 0x33 is the panning register 0x13 with bit 5 set, which keeps the display on while the index
    // is written.
    EXPECT_EQ(writes_to({0x3C0}), (std::vector<Io>{{'w', 0x3C0, 0x33}, {'w', 0x3C0, c.panning}}));
    EXPECT_EQ(m.vga().crtc.start_address(), c.start);
    EXPECT_EQ(m.vga().ac.pel_panning(), c.panning);

    // The start address goes out while no retrace runs, the panning once one has
    // begun, and the call returns right at that start.
    const std::vector<Io> io = port_io();
    // -1 has bit 3 set, so a CRTC write with no status read before it fails the first check below.
    int last_status = -1;
    for (const Io& e : io) {
      if (e.op == 'r' && e.port == 0x3DA) last_status = e.value;
      if (e.op == 'w' && e.port == 0x3D4) {
        EXPECT_EQ(last_status & 0x08, 0);
      }
      if (e.op == 'w' && e.port == 0x3C0) {
        EXPECT_NE(last_status & 0x08, 0);
      }
    }
    // Bit 3 still reads as set, so the caller has the retrace ahead of it for further work.
    EXPECT_NE(platform::inp(0x3DA) & 0x08, 0);
  }
}

TEST_F(DisplayTest, SyncDisplayReturnsAtTheStartOfTheNextRetrace) {
  const uint64_t before = m.retraces_begun();
  modex::SYNC_DISPLAY();
  EXPECT_EQ(m.retraces_begun(), before + 1);
  EXPECT_NE(platform::inp(0x3DA) & 0x08, 0);
  // Called during a retrace, it lets that one end and waits for the next.
  modex::SYNC_DISPLAY();
  // The second call starts inside the retrace the first one returned in; exactly one more must
  // begin, so returning at once would fail.
  EXPECT_EQ(m.retraces_begun(), before + 2);
}

struct DacCase {
  uint16_t start, end;
  // The low byte of start, and the inclusive count from start to end: 2 to 5 is four entries, 5 to
  // 2 is none.
  int index;
  int entries;
};

TEST_F(DisplayTest, LoadDacRegistersSendsOneRunFromTheStartEntry) {
  uint8_t data[768];
  // Masked to the six bits a DAC component holds, so the stored bytes can be compared with the
  // source directly.
  for (int i = 0; i < 768; ++i) data[i] = static_cast<uint8_t>((i * 5 + 1) & 0x3F);
  const DacCase cases[] = {
      {2, 5, 2, 4},     {7, 7, 7, 1}, {0x102, 0x105, 2, 4},  // only the low bytes count
      {0, 255, 0, 256}, {5, 2, 5, 0},                        // end below start: nothing is loaded
  };
  for (const DacCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " end " << c.end);
    // The first and third cases load the same values into the same entries; without this reset the
    // third could pass on leftovers.
    m.vga().dac.entries.fill(0x3F);
    m.clear_trace();
    modex::LOAD_DAC_REGISTERS(data, c.start, c.end, 0);

    // The index goes out once and the DAC steps on by itself after every three data bytes. An
    // empty range still writes the index. The data is read from its beginning, not from the
    // position of the start entry. With the last argument 0 there are no status reads in the list.
    std::vector<Io> expected = {{'w', 0x3C8, c.index}};
    for (int i = 0; i < 3 * c.entries; ++i) expected.push_back({'w', 0x3C9, data[i]});
    EXPECT_EQ(port_io(), expected);
    for (int i = 0; i < 3 * c.entries; ++i)
      ASSERT_EQ(m.vga().dac.entries[c.index * 3 + i], data[i]) << "byte " << i;
  }
}

TEST_F(DisplayTest, LoadDacRegistersWaitsForTheRetraceWhenAsked) {
  const uint8_t data[3] = {1, 2, 3};
  const uint64_t before = m.retraces_begun();
  modex::LOAD_DAC_REGISTERS(data, 9, 9, 1);
  EXPECT_EQ(m.retraces_begun(), before + 1);
  const std::vector<Io> io = port_io();
  const auto index = std::find(io.begin(), io.end(), Io{'w', 0x3C8, 9});
  // The index write must not come first, since the event before it is read below.
  ASSERT_NE(index, io.begin());
  ASSERT_NE(index, io.end());
  // The event is compared with its own value, so this checks only that it is a status read; the
  // next line checks its retrace bit.
  EXPECT_EQ(*(index - 1), (Io{'r', 0x3DA, (index - 1)->value}));
  EXPECT_NE((index - 1)->value & 0x08, 0);
  // One index write and three data bytes end the trace, with nothing after them.
  EXPECT_EQ(io.end() - index, 4);
}

TEST_F(DisplayTest, SetDacRegisterWritesOneEntry) {
  // The high bytes of 0x1203 and 0x0110 are dropped, leaving entry 3 and red 0x10. Entry 3
  // occupies bytes 9 to 11 of the DAC.
  modex::SET_DAC_REGISTER(0x1203, 0x0110, 0x20, 0x3F);
  EXPECT_EQ(port_io(),
            (std::vector<Io>{
                {'w', 0x3C8, 0x03}, {'w', 0x3C9, 0x10}, {'w', 0x3C9, 0x20}, {'w', 0x3C9, 0x3F}}));
  EXPECT_EQ(m.vga().dac.entries[9], 0x10);
  EXPECT_EQ(m.vga().dac.entries[11], 0x3F);
}

}  // namespace
}  // namespace modex_test
