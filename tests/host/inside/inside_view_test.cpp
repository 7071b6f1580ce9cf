// The inside view drawn from a machine set up by hand: what it names under the pointer,
// the colours and outlines it draws, and that it draws nothing when nothing changed.
#include "platform/host/inside/inside_view.hpp"

#include <gtest/gtest.h>

#include "platform/pc/machine.hpp"
#include "platform/pc/vga/dac_level.hpp"
#include "platform/seam/dos.hpp"
#include "tests/pc/modex_setup.hpp"

namespace platform::host {
namespace {

namespace layout = view_layout;

class InspectViewTest : public ::testing::Test {
 protected:
  pc::Machine m;
  pc::MachineScope scope{m};
  InspectView view{{{"upper half", 0, 239, 0, 319}, {"bar template", 481, 489, 0, 319}}};
  Canvas canvas = view_canvas();

  // As the view sees a refresh: one retrace on, noted, shown, drawn.
  void refresh() {
    m.wait_for_retrace();
    m.set_counting(true);
    view.note(m, false);
    view.show(m, m.compose_now());
    m.activity() = {};
    canvas.changed.clear();
    view.draw(canvas);
  }
  uint32_t at(int x, int y) const {
    return canvas.pixels[static_cast<size_t>(y) * static_cast<size_t>(canvas.width) +
                         static_cast<size_t>(x)];
  }
};

TEST_F(InspectViewTest, NamesThePlaneOffsetIndexAndColourOfAPixelAndDrawsItThroughTheDac) {
  test_support::set_unchained_320x240();
  outpw(0x3D4, 0x4013);                           // 512 x 512
  m.vga().plane_for_writing(1)[3 * 128 + 5] = 7;  // pixel (21, 3)
  refresh();
  outp(0x3C8, 7);
  for (uint8_t c : {63, 0, 32}) outp(0x3C9, c);
  refresh();
  const int x = view.screen_x(21), y = view.screen_y(3);
  EXPECT_EQ(x, layout::kScreen.x + 21);
  EXPECT_EQ(view.describe_point(x, y), "(21, 3): plane 1 offset 0x0185, index 7 = 63 0 32");
  EXPECT_EQ(at(x, y), 0xFF0082u);
  // The shown rectangle from start address 0: its border white, the pixel inside not.
  EXPECT_EQ(at(view.screen_x(0), view.screen_y(100)), kShownColour);
  EXPECT_EQ(at(view.screen_x(319), view.screen_y(239)), kShownColour);
  EXPECT_NE(at(view.screen_x(1), view.screen_y(100)), kShownColour);
  // A palette swatch names its entry, and says when it changed since the refresh before.
  const int swatch_x = layout::kPalette.x + 7 * layout::kSwatch + 5,
            swatch_y = layout::kPalette.y + 5;
  EXPECT_EQ(view.describe_point(swatch_x, swatch_y), "entry 7: red 63, green 0, blue 32 (changed)");
  refresh();
  EXPECT_EQ(view.describe_point(swatch_x, swatch_y), "entry 7: red 63, green 0, blue 32");
  EXPECT_EQ(view.describe_point(2, 2), "") << "outside the panels";
}

TEST_F(InspectViewTest, TheTintShowsThePixelsWrittenAndReadInTheRefreshShownPlaneByPlane) {
  test_support::set_unchained_320x240();
  outpw(0x3D4, 0x4013);  // 512 x 512
  m.set_touch_tracking(true);
  refresh();
  m.touched()->clear();
  outpw(0x3C4, 0x0402);               // plane 2 only
  pokeb(0xA000, 10 * 128 + 3, 9);     // pixel (14, 10)
  (void)peekb(0xA000, 20 * 128 + 6);  // latches pixels 24 to 27 of row 20
  const auto colour = [&](int vx, int vy) { return at(view.screen_x(vx), view.screen_y(vy)); };
  refresh();
  const uint32_t written = colour(14, 10), read = colour(25, 20), plain = colour(15, 10);
  view.set_tint(true);
  canvas.changed.clear();
  view.draw(canvas);
  EXPECT_FALSE(canvas.changed.empty()) << "turning it on draws the screen again";
  EXPECT_NE(colour(14, 10), written);
  EXPECT_EQ(colour(15, 10), plain) << "plane 3's byte at the same offset was not written";
  EXPECT_EQ(colour(13, 10), colour(13, 11));
  for (int x = 24; x <= 27; ++x) EXPECT_NE(colour(x, 20), read) << "read in every plane, " << x;
  EXPECT_EQ(colour(28, 20), colour(28, 21));
  // Written red, read green: not the same tint.
  EXPECT_NE(colour(14, 10) & 0x00FF00, colour(25, 20) & 0x00FF00);
  view.set_tint(false);
  view.draw(canvas);
  EXPECT_EQ(colour(14, 10), written);
  EXPECT_EQ(colour(25, 20), read);
}

TEST_F(InspectViewTest, TheOutlineFollowsTheStartAddressAndOnlyWhatChangedIsDrawnAgain) {
  test_support::set_unchained_320x240();
  outpw(0x3D4, 0x4013);
  const auto screen_drawn = [&] {
    for (const Rect& r : canvas.changed)
      if (r.x < layout::kScreen.x + layout::kScreen.w && r.y + r.h > layout::kScreen.y &&
          r.y < layout::kScreen.y + layout::kScreen.h)
        return true;
    return false;
  };
  refresh();
  refresh();
  EXPECT_FALSE(screen_drawn()) << "nothing changed on the virtual screen, nothing drawn there";
  // The lower half: the refresh is shown from the start address latched at a retrace.
  outpw(0x3D4, 0x780C);
  m.wait_for_retrace();
  refresh();
  EXPECT_FALSE(canvas.changed.empty());
  EXPECT_EQ(at(view.screen_x(0), view.screen_y(300)), kShownColour);
  EXPECT_NE(at(view.screen_x(0), view.screen_y(100)), kShownColour) << "the old outline is gone";
  // Of the virtual screen, only the borders' rows (239 and 240 next to each other) and
  // columns.
  for (const Rect& r : canvas.changed) {
    const bool in_screen = r.x < layout::kScreen.x + layout::kScreen.w &&
                           r.y >= layout::kScreen.y && r.y < layout::kScreen.y + layout::kScreen.h;
    if (in_screen) {
      EXPECT_TRUE(r.w == 1 || r.h <= 2) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
  }
  // A pixel written is drawn again, its row and no other.
  m.vga().plane_for_writing(0)[100 * 128] = 9;
  refresh();
  int rows = 0;
  for (const Rect& r : canvas.changed) {
    if (r.x == layout::kScreen.x && r.w == layout::kScreen.w && r.y >= layout::kScreen.y &&
        r.y < layout::kScreen.y + layout::kScreen.h)
      rows += r.h;
  }
  EXPECT_EQ(rows, 1);
}

// A 512 x 512 unchained screen whose every byte differs from its neighbours, and a DAC
// whose every entry is a colour of its own.
void fill_planes_and_dac(pc::Machine& m) {
  test_support::set_unchained_320x240();
  outpw(0x3D4, 0x4013);  // 512 x 512
  for (int plane = 0; plane < 4; ++plane)
    for (int offset = 0; offset < 0x10000; ++offset)
      m.vga().plane_for_writing(plane)[offset] = static_cast<uint8_t>(plane * 61 + offset * 7);
  outp(0x3C8, 0);
  for (int i = 0; i < 256; ++i)
    for (int c : {i >> 2, i & 63, (i * 5) & 63}) outp(0x3C9, static_cast<uint8_t>(c));
}

// The colour of virtual pixel (x, y) by the unchained rule: plane x mod 4, 128 bytes a row.
uint32_t expected_colour(pc::Machine& m, int x, int y) {
  const uint8_t value =
      m.vga().plane_for_writing(x & 3)[static_cast<size_t>(y) * 128 + static_cast<size_t>(x) / 4];
  const uint8_t* e = &m.vga().dac.entries[static_cast<size_t>(value) * 3];
  return static_cast<uint32_t>(pc::dac_to_8bit(e[0])) << 16 |
         static_cast<uint32_t>(pc::dac_to_8bit(e[1])) << 8 | pc::dac_to_8bit(e[2]);
}

TEST_F(InspectViewTest, ZoomedPixelsAreThePlanesBytesThroughTheDacWithEachByteOutlined) {
  fill_planes_and_dac(m);
  refresh();
  struct Case {
    int zoom, vx, vy;  // the zoom, the pixel put at the panel's centre
  };
  for (const Case& k : {Case{2, 50, 40}, Case{4, 301, 77}, Case{8, 13, 500}, Case{16, 511, 0}}) {
    SCOPED_TRACE(testing::Message() << "x" << k.zoom << " at (" << k.vx << ", " << k.vy << ")");
    view.zoom_to(k.zoom, k.vx, k.vy, layout::kScreen.x + 256, layout::kScreen.y + 256);
    canvas.changed.clear();
    view.draw(canvas);
    ASSERT_FALSE(canvas.changed.empty());
    int checked = 0;
    for (int y = layout::kScreen.y + 12; y < layout::kScreen.y + layout::kScreen.h; y += 13)
      for (int x = layout::kScreen.x; x < layout::kScreen.x + layout::kScreen.w; x += 11) {
        int vx, vy;
        ASSERT_TRUE(view.to_virtual(x, y, vx, vy));
        // Each virtual pixel covers `zoom` canvas pixels each way, from screen_x/y.
        ASSERT_GE(x, view.screen_x(vx));
        ASSERT_LT(x, view.screen_x(vx) + k.zoom);
        const bool on_grid =
            k.zoom >= InspectView::kGridZoom && (x == view.screen_x(vx) || y == view.screen_y(vy));
        // The outlines of the areas and of the shown rectangle lie on their border pixels.
        const bool on_outline =
            vx == 0 || vx == 319 || vy == 0 || vy == 239 || vy == 481 || vy == 489;
        if (on_grid || on_outline) continue;
        ASSERT_EQ(at(x, y), expected_colour(m, vx, vy)) << vx << ", " << vy;
        ++checked;
      }
    EXPECT_GT(checked, 500);
  }
  // The panel holds the screen's far corner at 16x and no further: the origin stopped at
  // the edge rather than put (511, 0) at the centre.
  EXPECT_EQ(view.screen_x(512), layout::kScreen.x + layout::kScreen.w);
  EXPECT_EQ(view.screen_y(0), layout::kScreen.y);
  // From 4x the byte grid darkens every pixel's first canvas row and column (each byte
  // is one pixel here), and the top rows show each column's plane in one of four colours.
  view.zoom_to(8, 100, 300, layout::kScreen.x, layout::kScreen.y + 100);
  view.draw(canvas);
  const int x0 = view.screen_x(100), y0 = view.screen_y(310);
  EXPECT_NE(at(x0, y0 + 3), at(x0 + 3, y0 + 3));
  EXPECT_NE(at(x0 + 3, y0), at(x0 + 3, y0 + 3));
  EXPECT_EQ(at(x0 + 3, y0 + 3), expected_colour(m, 100, 310));
  const auto band = [&](int vx) { return at(view.screen_x(vx) + 1, layout::kScreen.y); };
  for (int vx = 100; vx < 104; ++vx) {
    EXPECT_EQ(band(vx), band(vx + 4)) << "plane " << (vx & 3);
    EXPECT_NE(band(vx), band(vx + 1));
  }
  EXPECT_EQ(view.describe_point(x0 + 3, y0 + 3).substr(0, 39),
            "(100, 310): plane 0 offset 0x9B19, inde");
  // Back to 1x, the whole screen from its top left, as at the start.
  view.zoom_to(1, 0, 0, 0, 0);
  view.draw(canvas);
  EXPECT_EQ(view.screen_x(21), layout::kScreen.x + 21);
  EXPECT_EQ(at(view.screen_x(21), view.screen_y(300)), expected_colour(m, 21, 300));
}

TEST_F(InspectViewTest, TextModeShowsCellsAndNamesThem) {
  // Power-on leaves the 80 x 25 text mode.
  m.text_memory()[2 * 81] = 'H';
  m.text_memory()[2 * 81 + 1] = 0x1E;
  refresh();
  const int x = layout::kScreen.x + 8 * 4 / 5 + 1, y = layout::kScreen.y + 8 + 1;
  EXPECT_EQ(view.describe_point(x, y), "cell (1, 1): B800:00A2 character 0x48, attribute 0x1E");
  // The cell's background, blue in the BIOS's palette, is under the letter's gaps.
  bool blue = false;
  for (int dx = 0; dx < 6; ++dx)
    for (int dy = 0; dy < 8; ++dy) blue = blue || at(x - 1 + dx, y - 1 + dy) == 0x0000AAu;
  EXPECT_TRUE(blue);
  // The 25 rows shown from start address 0, outlined over their cells: 8 pixels a row,
  // the 80 columns across the panel.
  EXPECT_EQ(at(layout::kScreen.x, layout::kScreen.y + 100), kShownColour);
  EXPECT_EQ(at(layout::kScreen.x + layout::kScreen.w - 1, layout::kScreen.y + 25 * 8 - 1),
            kShownColour);
  EXPECT_NE(at(layout::kScreen.x, layout::kScreen.y + 25 * 8 + 4), kShownColour);
}

}  // namespace
}  // namespace platform::host
