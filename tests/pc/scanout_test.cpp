// Refreshes composed from known memory and registers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"
#include "platform/seam/dos.hpp"
#include "tests/pc/modex_setup.hpp"

using namespace platform;
using platform::pc::Machine;
using platform::pc::MachineScope;
using platform::pc::Refresh;

namespace {

std::array<uint8_t, 3> at(const Refresh& r, int x, int y) {
  const uint8_t* p = r.pixel(x, y);
  return {p[0], p[1], p[2]};
}

void set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  outp(0x3C8, index);
  outp(0x3C9, r);
  outp(0x3C9, g);
  outp(0x3C9, b);
}

void put_unchained(int x, int y, uint8_t colour) {
  outpw(0x3C4, static_cast<uint16_t>(0x0002 | (0x100 << (x & 3))));
  pokeb(0xA000, static_cast<uint16_t>(y * 80 + x / 4), colour);
}

void set_panning(uint8_t value) {
  (void)inp(0x3DA);
  outp(0x3C0, 0x33);
  outp(0x3C0, value);
}

// Line compare 199 (scan lines), its bits 8 and 9 in the overflow and maximum scan line
// registers cleared: the row beginning at scan line 200 (row 100 of a double-scanned
// picture) shows memory row 0.
void set_line_compare_199(Machine& m) {
  outp(0x3D4, 0x11);
  outp(0x3D5, 0x0C);
  outpw(0x3D4, 0xC718);
  outp(0x3D4, 0x07);
  outp(0x3D5, static_cast<uint8_t>(m.vga().crtc.reg[pc::Crtc::kOverflow] & ~0x10));
  outp(0x3D4, 0x09);
  outp(0x3D5, static_cast<uint8_t>(m.vga().crtc.reg[pc::Crtc::kMaximumScanLine] & ~0x40));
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
  EXPECT_EQ(at(r, 4, 3), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(Scanout, PelPanningShiftsByHalfItsValueAndStartAddressByBytes) {
  struct Case {
    uint8_t panning;
    uint16_t start;
    int expect_x;  // where pixel (9, 0) of memory appears
    int expect_y;
  };
  const Case cases[] = {{0, 0, 9, 0}, {2, 0, 8, 0}, {6, 0, 6, 0},
                        {0, 1, 5, 0}, {2, 2, 0, 0}, {0, 80, 9, -1}};
  for (const Case& c : cases) {
    Machine m;
    MachineScope scope(m);
    test_support::set_unchained_320x240();
    set_dac(9, 63, 63, 63);
    put_unchained(9, 0, 9);
    put_unchained(9, 1, 9);
    set_panning(c.panning);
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

// Rows that run past the end of the planes wrap to their start, and the rows after them
// begin at the top again: every pixel as the addresses give it, with the start address
// put where a row wraps in the middle and where the split comes after a wrap.
TEST(Scanout, RowsWrapRoundThePlanesWhereverTheyStart) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  std::mt19937 random(17);
  for (int p = 0; p < 4; ++p) {
    uint8_t* plane = m.vga().plane_for_writing(p);
    for (int i = 0; i < 65536; ++i) plane[i] = static_cast<uint8_t>(random());
  }
  for (int i = 0; i < 256; ++i)
    set_dac(static_cast<uint8_t>(i), static_cast<uint8_t>(i & 63),
            static_cast<uint8_t>((i >> 2) & 63), static_cast<uint8_t>((i * 5) & 63));
  Refresh r;
  for (const uint16_t start : {uint16_t{0}, uint16_t{65536 - 80 * 3 - 40}, uint16_t{0xFFFF}}) {
    if (start == 0xFFFF) set_line_compare_199(m);  // the split at row 100
    outpw(0x3D4, static_cast<uint16_t>(0x0C | (start & 0xFF00)));
    outpw(0x3D4, static_cast<uint16_t>(0x0D | ((start & 0xFF) << 8)));
    m.vga().latch_start_address();
    m.vga().compose(r, m.text_memory(), pc::kRomFont8x8.data(), 0);
    const pc::ScanoutSetup s = m.vga().scanout_setup();
    EXPECT_EQ(s.split_row(), start == 0xFFFF ? 100 : 240);
    int wrong = 0;
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const uint32_t ma = y < s.split_row() ? start + static_cast<uint32_t>(y) * s.pitch
                                              : static_cast<uint32_t>(y - s.split_row()) * s.pitch;
        const uint8_t v = m.vga().plane(x & 3)[(ma + static_cast<uint32_t>(x / 4)) & 0xFFFF];
        const uint8_t* e = &m.vga().dac.entries[v * 3u];
        const std::array<uint8_t, 3> want = {static_cast<uint8_t>((e[0] << 2) | (e[0] >> 4)),
                                             static_cast<uint8_t>((e[1] << 2) | (e[1] >> 4)),
                                             static_cast<uint8_t>((e[2] << 2) | (e[2] >> 4))};
        wrong += at(r, x, y) != want;
      }
    EXPECT_EQ(wrong, 0) << "start " << start;
  }
}

TEST(Scanout, LineCompareRestartsAddressingAtZero) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  set_dac(3, 0, 63, 0);
  put_unchained(0, 0, 3);
  set_line_compare_199(m);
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
  pokeb(0xA000, 320 * 10 + 7, 15);  // default palette entry 15 is white
  pokeb(0xA000, 320 * 10 + 8, 4);   // and 4 is red
  const Refresh r = m.compose_now();
  ASSERT_EQ(r.width, 320);
  ASSERT_EQ(r.height, 200);
  EXPECT_EQ(at(r, 7, 10), (std::array<uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(at(r, 8, 10), (std::array<uint8_t, 3>{170, 0, 0}));
}

TEST(Scanout, EachRowSaysHowManyScanLinesItOccupies) {
  struct Case {
    uint8_t reg9;  // CRTC maximum scan line register over the 480-line unchained mode
    int height;
    int scan_lines;
  };
  const Case cases[] = {
      {0x41, 240, 2}, {0x40, 480, 1}, {0xC1, 120, 4}, {0x43, 120, 4}, {0x42, 160, 3}};
  for (const Case& c : cases) {
    Machine m;
    MachineScope scope(m);
    test_support::set_unchained_320x240();
    outpw(0x3D4, static_cast<uint16_t>(0x09 | (c.reg9 << 8)));
    const Refresh r = m.compose_now();
    EXPECT_EQ(r.height, c.height) << int(c.reg9);
    EXPECT_EQ(r.scan_lines, c.scan_lines) << int(c.reg9);
  }
  Machine m;
  MachineScope scope(m);
  Regs regs;
  regs.ax = 0x13;
  int86(0x10, regs);
  EXPECT_EQ(m.compose_now().scan_lines, 2);  // 200 rows over 400 lines
  regs.ax = 0x03;
  int86(0x10, regs);
  const Refresh text = m.compose_now();
  EXPECT_EQ(text.height, 400);
  EXPECT_EQ(text.scan_lines, 1);
}

TEST(Scanout, TheSetupDecodesTheBiosModesAndTheUnchainedOne) {
  using Format = pc::ScanoutSetup::Format;
  using Mode = pc::Addressing::Mode;
  Machine m;
  MachineScope scope(m);
  Regs regs;
  regs.ax = 0x13;
  int86(0x10, regs);
  pc::ScanoutSetup s = m.vga().scanout_setup();
  EXPECT_EQ(s.format, Format::packed256);
  EXPECT_FALSE(s.blank);
  EXPECT_EQ((std::array<int, 4>{s.width, s.height, s.scan_lines, s.columns}),
            (std::array<int, 4>{320, 200, 2, 80}));
  EXPECT_EQ(s.addressing.mode, Mode::doubleword);
  EXPECT_EQ(s.pitch, 80u);

  test_support::set_unchained_320x240();
  s = m.vga().scanout_setup();
  EXPECT_EQ((std::array<int, 3>{s.width, s.height, s.scan_lines}),
            (std::array<int, 3>{320, 240, 2}));
  EXPECT_EQ(s.addressing.mode, Mode::byte);
  EXPECT_EQ(s.pitch, 80u);
  set_panning(6);  // three pixels
  EXPECT_EQ(m.vga().scanout_setup().pan, 3);

  regs.ax = 0x03;
  int86(0x10, regs);
  s = m.vga().scanout_setup();
  EXPECT_EQ(s.format, Format::text);
  EXPECT_EQ((std::array<int, 5>{s.width, s.height, s.scan_lines, s.char_width, s.cell_lines}),
            (std::array<int, 5>{720, 400, 1, 9, 16}));
  EXPECT_EQ(s.addressing.mode, Mode::word);
  EXPECT_TRUE(s.cursor_enabled);
  EXPECT_TRUE(s.line_graphics);
  EXPECT_TRUE(s.blink);
  outpw(0x3C4, 0x0100);  // synchronous reset: the monitor shows black
  EXPECT_TRUE(m.vga().scanout_setup().blank);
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

// The 9th dot of a 9-dot cell: the 8th again for the line-drawing codes 0xC0-0xDF,
// lit under the cursor, and background everywhere else, full glyph rows included.
TEST(Scanout, TheNinthTextColumnIsLitOnlyForLineDrawingAndTheCursor) {
  Machine m;
  MachineScope scope(m);
  Regs regs;
  regs.ax = 0x0003;
  int86(0x10, regs);
  std::array<uint8_t, 256 * 8> font{};
  font['A' * 8] = 0xFF;   // a full row outside the line-drawing codes
  font[0xC4 * 8] = 0xFF;  // and one inside
  font[0xC5 * 8] = 0xFE;  // its 8th dot clear
  pokew(0xB800, 0, 0x0741);
  pokew(0xB800, 2, 0x07C4);
  pokew(0xB800, 4, 0x07C5);
  regs.ah(0x02);
  regs.bh(0);
  regs.dx = 0x0005;  // the cursor at row 0, column 5 (lines 13 and 14 of the cell)
  int86(0x10, regs);
  Refresh r;
  m.vga().compose(r, m.text_memory(), font.data(), 0);
  const std::array<uint8_t, 3> grey{170, 170, 170}, black{0, 0, 0};
  EXPECT_EQ(at(r, 7, 0), grey);
  EXPECT_EQ(at(r, 8, 0), black) << "a full row of 'A'";
  EXPECT_EQ(at(r, 9 + 8, 0), grey) << "line drawing";
  EXPECT_EQ(at(r, 18 + 8, 0), black) << "line drawing with the 8th dot clear";
  EXPECT_EQ(at(r, 45 + 8, 13), grey) << "under the cursor";
  // With line graphics off the line-drawing codes lose theirs too.
  (void)inp(0x3DA);
  outp(0x3C0, 0x30);
  outp(0x3C0, static_cast<uint8_t>(m.vga().ac.mode_control() & ~0x04));
  m.vga().compose(r, m.text_memory(), font.data(), 0);
  EXPECT_EQ(at(r, 9 + 8, 0), black);
  EXPECT_EQ(at(r, 45 + 8, 13), grey);
}

TEST(Scanout, BlankWhileTheSequencerIsInResetOrTheAttributeDisplayIsOff) {
  Machine m;
  MachineScope scope(m);
  pokew(0xB800, 0, 0x7FDB);
  EXPECT_NE(at(m.compose_now(), 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
  (void)inp(0x3DA);
  outp(0x3C0, 0x00);  // PAS clear: display off
  EXPECT_EQ(at(m.compose_now(), 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
  outp(0x3C0, 0x20);
  outpw(0x3C4, 0x0100);
  EXPECT_EQ(at(m.compose_now(), 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
}

// Two machines that go through the same steps: one composes into the same Refresh
// every time, which lets it reuse what did not change; the other into a new one each
// time, which makes it compose from scratch.
class Twins {
 public:
  Twins() {
    for (Machine& m : machines_) {
      MachineScope scope(m);
      test_support::set_unchained_320x240();
      outpw(0x3D4, 0x4013);  // offset 64: 128 bytes a row, two 240-row halves
    }
  }
  void apply(const std::function<void(Machine&)>& step) {
    for (Machine& m : machines_) {
      MachineScope scope(m);
      step(m);
    }
  }
  // The reusing machine's picture, and whether it equals the fresh one.
  ::testing::AssertionResult compose_both() {
    Machine& reusing = machines_[0];
    reusing.vga().compose(kept_, reusing.text_memory(), pc::kRomFont8x8.data(), 0);
    Refresh fresh;
    machines_[1].vga().compose(fresh, machines_[1].text_memory(), pc::kRomFont8x8.data(), 0);
    if (kept_.width != fresh.width || kept_.height != fresh.height)
      return ::testing::AssertionFailure() << "size " << kept_.width << "x" << kept_.height;
    if (kept_.rgb != fresh.rgb) return ::testing::AssertionFailure() << "pixels differ";
    return ::testing::AssertionSuccess();
  }

 private:
  Machine machines_[2];
  Refresh kept_;
};

// A pixel of the twins' 512-pixel-wide virtual screen.
void put_wide(int x, int y, uint8_t colour) {
  outpw(0x3C4, static_cast<uint16_t>(0x0002 | (0x100 << (x & 3))));
  pokeb(0xA000, static_cast<uint16_t>(y * 128 + x / 4), colour);
}

void set_start(uint16_t start) {
  outpw(0x3D4, static_cast<uint16_t>(0x0C | (start & 0xFF00)));
  outpw(0x3D4, static_cast<uint16_t>(0x0D | ((start & 0xFF) << 8)));
}

// All 256 entries, each other than the step before's.
void fade_step(int step) {
  for (int i = 0; i < 256; ++i)
    set_dac(static_cast<uint8_t>(i), static_cast<uint8_t>((i + step) & 63),
            static_cast<uint8_t>((i * 3 + step) & 63), static_cast<uint8_t>((i * 5 + step) & 63));
}

// Composing again into the Refresh that holds the last picture reuses what did not
// change; after every kind of change it must equal a picture composed from scratch.
TEST(Scanout, RecomposingIntoTheSameRefreshMatchesAFreshComposition) {
  Twins twins;
  twins.apply([](Machine&) {
    std::mt19937 rng(5);
    for (int i = 0; i < 128 * 480; ++i) {
      outpw(0x3C4, static_cast<uint16_t>(0x0002 | (0x100 << (rng() & 3))));
      pokeb(0xA000, static_cast<uint16_t>(i), static_cast<uint8_t>(rng() & 0x0F));
    }
  });
  struct Step {
    const char* what;
    std::function<void(Machine&)> change;
  };
  const Step steps[] = {
      {"nothing", [](Machine&) {}},
      {"a pixel in a shown row", [](Machine&) { put_wide(100, 50, 200); }},
      {"a pixel in a hidden row", [](Machine&) { put_wide(100, 300, 201); }},
      {"a plane byte written directly",
       [](Machine& m) { m.vga().plane_for_writing(2)[128 * 7 + 3] = 77; }},
      {"a DAC entry used by every row", [](Machine&) { set_dac(0, 10, 20, 30); }},
      {"the pel mask", [](Machine&) { outp(0x3C6, 0x0F); }},
      {"every DAC entry, as a fade writes them", [](Machine&) { fade_step(0); }},
      {"the pel panning", [](Machine&) { set_panning(2); }},
      {"every DAC entry once more, over panned rows", [](Machine&) { fade_step(1); }},
      {"the start address, not yet latched", [](Machine&) { set_start(240 * 128); }},
      {"the latched start address", [](Machine& m) { m.vga().latch_start_address(); }},
      {"the row offset", [](Machine&) { outpw(0x3D4, 0x2813); }},
      {"the line compare", [](Machine&) { outpw(0x3D4, 0x6418); }},
      {"the display blanked",
       [](Machine&) {
         (void)inp(0x3DA);
         outp(0x3C0, 0x00);
       }},
      {"a palette register while blank",
       [](Machine&) {
         outp(0x3C0, 0x01);
         outp(0x3C0, 0x3F);
       }},
      {"the display back on",
       [](Machine&) {
         (void)inp(0x3DA);
         outp(0x3C0, 0x20);
       }},
      {"the screen turned off and on",
       [](Machine&) {
         outpw(0x3C4, 0x2101);
         outpw(0x3C4, 0x0101);
       }},
      {"mode 13h",
       [](Machine&) {
         Regs r;
         r.ax = 0x13;
         int86(0x10, r);
       }},
      {"a chained pixel", [](Machine&) { pokeb(0xA000, 320 * 199 + 319, 9); }},
      {"text mode",
       [](Machine&) {
         Regs r;
         r.ax = 0x03;
         int86(0x10, r);
       }},
      {"a text cell", [](Machine&) { pokew(0xB800, 0, 0x1E41); }},
  };
  for (const Step& step : steps) {
    twins.apply(step.change);
    EXPECT_TRUE(twins.compose_both()) << "after " << step.what;
  }
}

// Page flips, drawing into both halves, colour changes and panning in random order,
// as a frame loop mixes them.
TEST(Scanout, RecomposingThroughRandomFramesMatchesFreshCompositions) {
  Twins twins;
  std::mt19937 rng(11);
  for (int step = 0; step < 400; ++step) {
    const uint32_t kind = rng() % 6, a = rng(), b = rng(), c = rng(), d = rng();
    twins.apply([&](Machine& m) {
      switch (kind) {
        case 0:
        case 1:  // a run of pixels somewhere in either half
          for (int k = 0; k < 20; ++k)
            put_wide(static_cast<int>(a % 300) + k, static_cast<int>(b % 480),
                     static_cast<uint8_t>(c + static_cast<uint32_t>(k) * d));
          break;
        case 2:
          set_start((a & 1) ? 240 * 128 : 0);
          m.vga().latch_start_address();
          break;
        case 3:
          set_dac(static_cast<uint8_t>(a), static_cast<uint8_t>(b & 63),
                  static_cast<uint8_t>(c & 63), static_cast<uint8_t>(d & 63));
          break;
        case 4:
          set_panning(static_cast<uint8_t>((a & 3) * 2));
          break;
        default:
          break;  // an unchanged refresh
      }
    });
    ASSERT_TRUE(twins.compose_both()) << "step " << step << ", kind " << kind;
  }
}

// The colour table is brought up to date from what changed since the last picture; after
// a run of DAC entries, pel masks and palette registers it must equal one built whole
// from the final colours by a machine composing for the first time.
TEST(Scanout, ColoursChangedPictureByPictureMatchColoursTakenAtOnce) {
  Machine updated, whole;
  std::mt19937 rng(23);
  const auto apply = [&](const std::function<void()>& change) {
    for (Machine* m : {&updated, &whole}) {
      MachineScope scope(*m);
      change();
    }
  };
  apply([] {
    test_support::set_unchained_320x240();
    for (int i = 0; i < 256; ++i)
      set_dac(static_cast<uint8_t>(i), static_cast<uint8_t>(i & 63),
              static_cast<uint8_t>((i * 7) & 63), static_cast<uint8_t>((i * 13) & 63));
    std::mt19937 pixels(3);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) put_unchained(x, y, static_cast<uint8_t>(pixels()));
  });
  Refresh kept;
  for (int step = 0; step < 300; ++step) {
    // The last steps only rewrite DAC entries, so the final table is not simply the
    // whole rebuild that a new pel mask or palette brings.
    const uint32_t kind = rng() % (step < 200 ? 8 : 5), a = rng(), b = rng();
    apply([&] {
      if (kind < 5) {  // one entry, or a run of them as a fade writes
        const int count = kind == 4 ? static_cast<int>(b % 64) : 1;
        for (int k = 0; k < count; ++k)
          set_dac(static_cast<uint8_t>(a + static_cast<uint32_t>(k)), static_cast<uint8_t>(b & 63),
                  static_cast<uint8_t>((b >> 6) & 63), static_cast<uint8_t>((b >> 12) & 63));
      } else if (kind == 5) {
        outp(0x3C6, (a & 1) ? 0xFF : static_cast<uint8_t>(b));
      } else if (kind == 6) {  // a palette register, written with the display off
        (void)inp(0x3DA);
        outp(0x3C0, static_cast<uint8_t>(a & 0x0F));
        outp(0x3C0, static_cast<uint8_t>(b & 0x3F));
        (void)inp(0x3DA);
        outp(0x3C0, 0x20);
      }  // else an unchanged refresh
    });
    MachineScope scope(updated);
    updated.vga().compose(kept, updated.text_memory(), pc::kRomFont8x8.data(), 0);
  }
  MachineScope scope(whole);
  Refresh fresh;
  whole.vga().compose(fresh, whole.text_memory(), pc::kRomFont8x8.data(), 0);
  EXPECT_TRUE(kept.rgb == fresh.rgb);
}

}  // namespace

namespace {

// A Refresh that takes the place of another (same address, maybe the same buffer) is
// a new picture: it must be composed whole, not taken for the one before it.
TEST(Scanout, AFreshRefreshIsComposedWholeWherePreviousOneLived) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  set_dac(5, 63, 63, 63);
  put_unchained(10, 10, 5);
  Refresh r;
  m.vga().compose(r, m.text_memory(), pc::kRomFont8x8.data(), 0);
  ASSERT_EQ(at(r, 10, 10)[0], 255);
  r = Refresh{};
  r.width = 320;
  r.height = 240;
  r.rgb.assign(320 * 240 * 3, 0);
  m.vga().compose(r, m.text_memory(), pc::kRomFont8x8.data(), 0);
  EXPECT_EQ(at(r, 10, 10)[0], 255);
}

}  // namespace

namespace {

// A copy of a picture, composed into after the original has moved on, catches up.
TEST(Scanout, ACopiedRefreshComposedLaterIsBroughtUpToDate) {
  Machine m;
  MachineScope scope(m);
  Regs regs;
  regs.ax = 0x13;
  int86(0x10, regs);
  const auto compose = [&](Refresh& r) {
    m.vga().compose(r, m.text_memory(), pc::kRomFont8x8.data(), 0);
  };
  Refresh a;
  compose(a);
  Refresh b = a;
  pokeb(0xA000, 0, 15);
  compose(a);
  compose(b);
  EXPECT_EQ(at(a, 0, 0)[0], 255);
  EXPECT_EQ(at(b, 0, 0)[0], 255);
}

}  // namespace
