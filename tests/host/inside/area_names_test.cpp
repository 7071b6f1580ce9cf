// The names of a program's areas on the inside view's virtual-screen panel, for
// programs whose virtual screens differ in size: the intro's 512 x 512 page, shown
// whole, the tour's 640 x 400 one, shown at half its size, and one set up by hand that
// fills the panel across. Each name is looked for anywhere on the panel, as a reader
// would, rather than where the view means to put it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "examples/tour/program.hpp"
#include "programs/tav.hpp"
#include "platform/host/inside/inside_view.hpp"
#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"
#include "platform/seam/dos.hpp"
#include "tests/pc/modex_setup.hpp"
#include "tests/support/intro_harness.hpp"

namespace platform::host {
namespace {

namespace layout = view_layout;

struct Found {
  int x = -1, y = -1;  // canvas position of the name's first glyph
};

// Where `name` stands whole in the ROM font on the panel: each glyph's set bits one
// colour, none of its other bits that colour, so nothing drawn over it or beside it
// makes it hard to read.
Found find_name(const Canvas& c, const std::string& name) {
  const auto at = [&](int x, int y) {
    return c.pixels[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)];
  };
  const auto bit = [&](size_t i, int row, int col) {
    return (pc::kRomFont8x8[static_cast<uint8_t>(name[i]) * 8u + static_cast<unsigned>(row)] >>
            (7 - col)) &
           1;
  };
  int first_row = 0, first_col = 0;  // the first glyph's first set bit
  while (!bit(0, first_row, first_col))
    if (++first_col == 8) {
      first_col = 0;
      ++first_row;
    }
  const int width = static_cast<int>(name.size()) * 8;
  for (int y = layout::kScreen.y; y + 8 <= layout::kScreen.y + layout::kScreen.h; ++y)
    for (int x = layout::kScreen.x; x + width <= layout::kScreen.x + layout::kScreen.w; ++x) {
      const uint32_t ink = at(x + first_col, y + first_row);
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i)
        for (int row = 0; row < 8 && same; ++row)
          for (int col = 0; col < 8 && same; ++col)
            same =
                (at(x + static_cast<int>(i) * 8 + col, y + row) == ink) == (bit(i, row, col) != 0);
      if (same) return {x, y};
    }
  return {};
}

TEST(AreaNamesTest, EachNameStandsBesideItsAreaOnAnyScreenSizeCoveringNoneOfThem) {
  const struct Case {
    const Program& program;
    uint64_t refresh;   // one with the whole picture drawn
    int width;          // of its virtual screen
    int shown_columns;  // of the panel, that the screen takes at the view's fit
  } cases[] = {{tav::kProgram, 600, 512, 512}, {tour::kProgram, 100, 640, 320}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.program.name);
    std::vector<NamedArea> areas;
    for (size_t i = 0; i < k.program.area_count; ++i) {
      const ScreenArea& a = k.program.areas[i];
      areas.push_back({a.name, a.first_row, a.last_row, a.first_column, a.last_column});
    }
    InspectView view(areas);
    Canvas canvas = view_canvas();
    pc::Machine m;
    test_support::HeadlessRun run;
    run.on_refresh = [&](const pc::Refresh& r, pc::Machine& machine) {
      if (r.index < k.refresh) return;
      view.note(machine, false);
      view.show(machine, r);
      view.draw(canvas);
      throw pc::StopRun{};
    };
    test_support::run_headless(k.program, m, run);
    ASSERT_EQ(view.shown_index(), k.refresh);
    ASSERT_EQ(view.screen_x(k.width), layout::kScreen.x + k.shown_columns);

    std::set<std::string> names;
    for (const NamedArea& a : areas) {
      SCOPED_TRACE(a.name);
      if (!names.insert(a.name).second) continue;
      const Found f = find_name(canvas, a.name);
      ASSERT_GE(f.x, 0) << "not found whole on the panel";
      // Beside its area: its top within the area's rows as the panel shows them.
      EXPECT_GE(f.y, view.screen_y(a.first_row));
      EXPECT_LE(f.y, view.screen_y(a.last_row + 1));
      // Over none of the areas (the picture the program draws) ...
      const int right = f.x + static_cast<int>(a.name.size()) * 8;
      for (const NamedArea& b : areas)
        EXPECT_TRUE(right <= view.screen_x(b.first_column) ||
                    f.x >= view.screen_x(b.last_column + 1) ||
                    f.y + 8 <= view.screen_y(b.first_row) || f.y >= view.screen_y(b.last_row + 1))
            << "covers " << b.name;
      // ... and, where the panel has room beside the screen, over none of the screen.
      if (k.shown_columns < layout::kScreen.w) {
        EXPECT_GE(f.x, layout::kScreen.x + k.shown_columns);
      }
    }
  }
}

// A screen as wide as the panel at its fit, whose areas span it: no room beside, and the
// names are listed below it, one under the other in the order of their areas' rows.
TEST(AreaNamesTest, WithNoRoomBesideTheScreenTheNamesStandBelowIt) {
  pc::Machine m;
  pc::MachineScope scope{m};
  test_support::set_unchained_320x240();
  outpw(0x3D4, 0x8013);  // 1024 pixels a row, 256 rows of the 64 KiB: 512 x 128 at half size
  const std::vector<NamedArea> areas = {
      {"under", 100, 255, 0, 1023}, {"left", 0, 99, 0, 511}, {"right", 0, 99, 512, 1023}};
  InspectView view(areas);
  Canvas canvas = view_canvas();
  m.wait_for_retrace();
  view.note(m, false);
  view.show(m, m.compose_now());
  view.draw(canvas);
  ASSERT_EQ(view.screen_x(1024), layout::kScreen.x + layout::kScreen.w);
  int last_y = -1;
  for (const char* name : {"left", "right", "under"}) {
    SCOPED_TRACE(name);
    const Found f = find_name(canvas, name);
    ASSERT_GE(f.x, 0) << "not found whole on the panel";
    EXPECT_GE(f.y, view.screen_y(256));
    EXPECT_GE(f.y, last_y + 8);
    last_y = f.y;
  }
}

}  // namespace
}  // namespace platform::host
