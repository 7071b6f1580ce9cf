// The intro, run headless frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "intro/assets.hpp"
#include "intro/facts.hpp"
#include "intro/glyph_map.hpp"
#include "programs/tav.hpp"
#include "intro/sin.hpp"
#include "tests/intro/intro_run.hpp"

using platform::pc::Machine;
using platform::pc::Refresh;
using test_support::IntroRun;
using test_support::run_intro;

namespace {

constexpr uint16_t kEscape = tav::kEscapeKey;

uint8_t pixel(const Machine& m, int x, int y) {
  return m.vga().plane(x & 3)[static_cast<uint16_t>(y * 128 + x / 4)];
}

// The virtual screen held against the intro's own division of it: pixels drawn where
// no area says anything is, and areas (other than the two halves) with nothing in them.
struct AreaCheck {
  int stray = 0;
  std::vector<std::string> empty;
};

AreaCheck check_areas(const Machine& m) {
  AreaCheck check;
  const auto is_half = [](const tav::ScreenArea& a) {
    return std::string(a.name).find("half") != std::string::npos;
  };
  std::vector<bool> drawn(std::size(tav::kScreenAreas));
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      if (pixel(m, x, y) == 0) continue;
      bool named = false;
      for (size_t i = 0; i < std::size(tav::kScreenAreas); ++i) {
        const tav::ScreenArea& a = tav::kScreenAreas[i];
        if (is_half(a) || y < a.first_row || y > a.last_row || x < a.first_column ||
            x > a.last_column)
          continue;
        named = true;
        drawn[i] = true;
      }
      if (!named) ++check.stray;
    }
  for (size_t i = 0; i < drawn.size(); ++i)
    if (!drawn[i] && !is_half(tav::kScreenAreas[i]))
      check.empty.push_back(tav::kScreenAreas[i].name);
  return check;
}

// The table is data; here it is held to its definition: 128 sin(i degrees) truncated
// toward zero, whole values where the true value is whole (sin 30 comes out a hair
// below one half), and -63 at 330.
TEST(Sin, EveryEntryFollowsItsDefinition) {
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int i = 0; i < 360; ++i) {
    const long double v = 128.0L * std::sin(static_cast<long double>(i) * pi / 180.0L);
    const long double nearest = std::round(v);
    const int expected =
        i == 330 ? -63 : static_cast<int>(std::fabs(v - nearest) < 1e-9L ? nearest : std::trunc(v));
    EXPECT_EQ(tav::Sin[static_cast<size_t>(i)], expected) << i;
  }
  const std::pair<int, int> named[] = {{30, 64}, {90, 128}, {150, 64}, {210, -64}, {270, -128}};
  for (auto [i, v] : named) EXPECT_EQ(tav::Sin[static_cast<size_t>(i)], v) << i;
}

// One run without a key, far enough for the fourth colour window, shared by the tests
// that only look.
class IntroNoKey : public ::testing::Test {
 protected:
  static constexpr size_t kFramesWatched = 1202;
  struct Frame {
    std::array<uint8_t, 51> bar_column;  // column 0, rows 0..50 of the half drawn
    std::array<uint8_t, 25 * 24> strip;  // the first glyph's cell where it should be
  };
  static IntroRun* run;
  static std::vector<Frame>* frames;
  static std::array<uint8_t, 8 * 2> rules;     // rows 56-59 and 91-94, both halves
  static std::vector<AreaCheck>* area_checks;  // once frames 1 and 1201 have drawn
  static int first_frame;

  static void SetUpTestSuite() {
    frames = new std::vector<Frame>;
    area_checks = new std::vector<AreaCheck>;
    // Frame 0's SET_WINDOW returns at the retrace after the set-up's; found below and
    // confirmed against the key polls.
    int setup_retrace = -1;
    run = new IntroRun(run_intro({}, 460 + 2 * kFramesWatched, [&](const Refresh&, Machine& m) {
      const int n = static_cast<int>(m.retraces_begun()) - 1;
      // The set-up's copy of the upper half puts rule lines into the lower one.
      if (setup_retrace < 0 && pixel(m, 0, 240 + 56) == 222) setup_retrace = n;
      if (setup_retrace < 0) return;
      if (n == setup_retrace) {
        for (int h = 0; h < 2; ++h)
          for (int k = 0; k < 4; ++k) {
            rules[static_cast<size_t>(h * 8 + k)] = pixel(m, 319, 240 * h + 56 + k);
            rules[static_cast<size_t>(h * 8 + 4 + k)] = pixel(m, 0, 240 * h + 91 + k);
          }
      }
      // Frame f has drawn once retrace setup+1+2f+1 begins.
      const int f = (n - setup_retrace - 2) / 2;
      if ((f == 1 || f == static_cast<int>(kFramesWatched) - 1) && (n - setup_retrace) % 2 == 0)
        area_checks->push_back(check_areas(m));
      if ((n - setup_retrace - 2) % 2 != 0 || f < 0 || f >= 8) return;
      Frame fr{};
      const int top = 240 * (f % 2);
      for (int r = 0; r <= 50; ++r) fr.bar_column[static_cast<size_t>(r)] = pixel(m, 0, top + r);
      const int first_x = 318 - 2 * f;  // 318, 316, 314, ... as the halves take turns
      for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 25; ++c)
          fr.strip[static_cast<size_t>(r * 25 + c)] = pixel(m, first_x + c, top + 62 + r);
      frames->push_back(fr);
    }));
    first_frame = static_cast<int>(run->first_frame_retrace());
    ASSERT_EQ(setup_retrace + 1, first_frame);
  }
  static void TearDownTestSuite() {
    delete run;
    delete frames;
    delete area_checks;
  }
  // The DAC once frame f's palette work (steps 9 and 14) is done.
  static const std::array<uint8_t, 768>& dac_after_frame(int f) {
    return run->dac.at(static_cast<size_t>(first_frame + 2 * f + 2));
  }
};
IntroRun* IntroNoKey::run = nullptr;
std::vector<IntroNoKey::Frame>* IntroNoKey::frames = nullptr;
std::vector<AreaCheck>* IntroNoKey::area_checks = nullptr;
std::array<uint8_t, 16> IntroNoKey::rules{};
int IntroNoKey::first_frame = 0;

TEST_F(IntroNoKey, DropInShowsEachWindowRowForOneRefresh) {
  const std::vector<int>& rows = run->shown_row;
  // The start-up shows the empty lower half; the fall starts there too.
  EXPECT_EQ(rows.at(2), 240);
  const int fall = 3;
  EXPECT_EQ((std::vector<int>(rows.begin() + fall, rows.begin() + fall + 3)),
            (std::vector<int>{240, 238, 238}));
  for (int i = 1; i < 30; ++i)
    EXPECT_LE(rows[static_cast<size_t>(fall + i)], rows[static_cast<size_t>(fall + i - 1)]);
  EXPECT_EQ(rows.at(fall + 29), 11);

  const int heights[] = {160, 106, 70, 46, 30, 20, 13};
  const int last[] = {7, 4, 3, 2, 1, 0, 0};
  for (int b = 0; b < 7; ++b) {
    SCOPED_TRACE(b);
    const auto first = rows.begin() + fall + 30 + 60 * b;
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[30], heights[b]);
    EXPECT_EQ(*std::max_element(first, first + 60), heights[b]);
    EXPECT_EQ(first[59], last[b]);
  }
  // 450 positions, then the set-up shows the lower half.
  EXPECT_EQ(first_frame, fall + 450);
  EXPECT_EQ(rows.at(static_cast<size_t>(first_frame)), 240);
  // What the intro tells the world agrees with what it does.
  EXPECT_EQ(tav::drop_in_positions(), 450);
  EXPECT_EQ(first_frame, static_cast<int>(tav::kFirstFrameRefresh));
}

TEST_F(IntroNoKey, EveryDrawnPixelLiesInANamedAreaAndEveryAreaIsDrawn) {
  ASSERT_EQ(area_checks->size(), 2u);
  for (const AreaCheck& check : *area_checks) {
    EXPECT_EQ(check.stray, 0);
    EXPECT_EQ(check.empty, std::vector<std::string>{});
  }
}

TEST_F(IntroNoKey, HalvesAlternateEveryTwoRefreshes) {
  for (int f = 0; f < 40; ++f) {
    const int expect = f % 2 == 0 ? 240 : 0;
    EXPECT_EQ(run->shown_row.at(static_cast<size_t>(first_frame + 1 + 2 * f)), expect) << f;
    EXPECT_EQ(run->shown_row.at(static_cast<size_t>(first_frame + 2 + 2 * f)), expect) << f;
  }
}

TEST_F(IntroNoKey, RuleLinesKeepTheirOrderInBothGroupsAndHalves) {
  for (int h = 0; h < 2; ++h)
    for (int group = 0; group < 2; ++group)
      EXPECT_EQ((std::vector<uint8_t>(rules.begin() + h * 8 + group * 4,
                                      rules.begin() + h * 8 + group * 4 + 4)),
                (std::vector<uint8_t>{222, 220, 220, 217}))
          << "half " << h << " group " << group;
}

TEST_F(IntroNoKey, BarsOfTheFirstSixFramesAndTheirErasedBands) {
  const int offsets[6][4] = {{0, 6, 20, 34},  {1, 9, 23, 36},  {2, 12, 26, 38},
                             {3, 15, 30, 39}, {5, 19, 32, 39}, {8, 21, 35, 39}};
  const uint8_t bar[9] = {193, 194, 196, 198, 200, 198, 196, 194, 193};
  ASSERT_GE(frames->size(), 6u);
  for (int f = 0; f < 6; ++f) {
    std::array<uint8_t, 51> expect{};
    for (int y : offsets[f])
      for (int k = 0; k < 9; ++k) expect[static_cast<size_t>(y + k)] = bar[k];
    EXPECT_EQ((*frames)[static_cast<size_t>(f)].bar_column, expect) << "frame " << f;
  }
}

TEST_F(IntroNoKey, FirstGlyphEntersAtTheRightAndMovesTwoPixelsPerShownFrame) {
  const uint8_t* glyph = &tav::Font[(tav::Message[0] - 'A') * tav::GlyphSize];
  ASSERT_TRUE(tav::Message[0] >= 'A' && tav::Message[0] <= 'Z');
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    for (int i = 0; i < 25 * 24; ++i) {
      // Only the columns still on screen or in the entry zone are there; the glyph's
      // zeros leave the empty strip 0.
      ASSERT_EQ((*frames)[static_cast<size_t>(f)].strip[static_cast<size_t>(i)], glyph[i]) << i;
    }
  }
}

TEST_F(IntroNoKey, FirstGlyphsLeftColumnsShowInTheNextRefresh) {
  // Frame 1 shows what frame 0 drew: the glyph at column 318, its two leftmost columns
  // on screen columns 318 and 319.
  const uint8_t* glyph = &tav::Font[(tav::Message[0] - 'A') * tav::GlyphSize];
  IntroRun r = run_intro({}, static_cast<size_t>(first_frame + 4));
  ASSERT_EQ(r.last.width, 320);
  const auto& dac = r.dac.back();
  for (int row = 0; row < 24; ++row)
    for (int c = 0; c < 2; ++c) {
      const uint8_t v = glyph[row * 25 + c];
      const uint8_t* px = r.last.pixel(318 + c, 62 + row);
      const uint8_t red = static_cast<uint8_t>((dac[v * 3u] << 2) | (dac[v * 3u] >> 4));
      EXPECT_EQ(px[0], red) << row << "," << c;
    }
}

TEST_F(IntroNoKey, FadeInEndsAtFrame62) {
  auto effects = [](const std::array<uint8_t, 768>& d) {
    return std::vector<uint8_t>(d.begin() + 576, d.begin() + 765);
  };
  const std::vector<uint8_t> target(tav::Pal + 576, tav::Pal + 765);
  EXPECT_NE(effects(dac_after_frame(61)), target);
  EXPECT_EQ(effects(dac_after_frame(62)), target);
  // Every step lifts a channel by one: after frame f each is min(target, f + 1).
  for (int f : {0, 10, 40}) {
    std::vector<uint8_t> expect = target;
    for (auto& v : expect) v = std::min<uint8_t>(v, static_cast<uint8_t>(f + 1));
    EXPECT_EQ(effects(dac_after_frame(f)), expect) << f;
  }
}

TEST_F(IntroNoKey, ColourWindowsChangeOnlyInsideThemAndEndAtTheTabledColours) {
  // Window 1 changes first in frame 236 and last in frame 298.
  EXPECT_EQ(dac_after_frame(235), dac_after_frame(62));
  EXPECT_NE(dac_after_frame(236), dac_after_frame(235));
  EXPECT_NE(dac_after_frame(298), dac_after_frame(297));
  EXPECT_EQ(dac_after_frame(299), dac_after_frame(298));
  EXPECT_EQ(dac_after_frame(535), dac_after_frame(299));

  struct Entry {
    int index;
    uint8_t after[4][3];
  };
  const Entry table[] = {
      {193, {{31, 0, 31}, {31, 31, 31}, {31, 0, 31}, {31, 0, 0}}},
      {196, {{63, 0, 63}, {63, 63, 63}, {63, 0, 63}, {63, 0, 0}}},
      {200, {{63, 50, 63}, {63, 63, 63}, {63, 50, 63}, {63, 50, 50}}},
      {213, {{28, 28, 28}, {0, 28, 28}, {0, 0, 28}, {28, 0, 28}}},
      {217, {{63, 63, 63}, {0, 63, 63}, {0, 0, 63}, {63, 0, 63}}},
      {218, {{63, 63, 63}, {13, 63, 63}, {13, 13, 63}, {63, 13, 63}}},
      {221, {{63, 63, 63}, {50, 63, 63}, {50, 50, 63}, {63, 50, 63}}},
  };
  const int window_end_frames[4] = {299, 599, 899, 1199};
  for (const Entry& e : table)
    for (int w = 0; w < 4; ++w) {
      const auto& d = dac_after_frame(window_end_frames[w]);
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(d[static_cast<size_t>(e.index * 3 + ch)], e.after[w][ch])
            << "entry " << e.index << " window " << w + 1 << " channel " << ch;
    }
  // After the fourth window the effects' colours are Pal's again.
  const auto& d = dac_after_frame(1199);
  EXPECT_TRUE(std::equal(d.begin() + 576, d.begin() + 765, tav::Pal + 576));
}

// The fade-out's length, counted in frames from the one that first sees the key to the
// end of the loop, and the program ending in text mode with the key taken.
TEST(IntroFadeOut, LengthDependsOnWhereTheColourCycleStands) {
  const int first_frame = static_cast<int>(tav::kFirstFrameRefresh);
  struct Case {
    const char* what;
    uint64_t key_retrace;
    size_t frames;
  };
  const Case cases[] = {
      {"key during the drop-in", 100, 66},
      {"key at count 500", tav::key_poll_retrace(500), 64},
      {"key at count 1350, the counter wraps", tav::key_poll_retrace(1350), 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IntroRun r = run_intro({{c.key_retrace, kEscape}}, 20000);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.first_frame_retrace(), static_cast<size_t>(first_frame));
    const int64_t delivered = r.retrace_ps.at(c.key_retrace);
    const size_t polls_after = static_cast<size_t>(std::count_if(
        r.key_polls_ps.begin(), r.key_polls_ps.end(), [&](int64_t t) { return t > delivered; }));
    EXPECT_EQ(polls_after, c.frames);
    EXPECT_EQ(r.final_mode, 0x03);
    EXPECT_EQ(r.keys_left, 0u);
    EXPECT_EQ(r.last.width, 720);
    // The last picture before text mode is black.
    const auto& dac = r.dac.back();
    EXPECT_TRUE(std::all_of(dac.begin(), dac.begin() + 765, [](uint8_t v) { return v == 0; }));
  }
}

TEST(IntroFadeOut, OnlyTheFirstOfTwoKeystrokesIsTaken) {
  IntroRun r = run_intro({{100, kEscape}, {101, 0x1E61}}, 20000);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.keys_left, 1u);
}

}  // namespace

namespace {

// The message runs out and starts again: after its last glyphs come the eight spaces,
// then character 0. Half 0 draws character n in frame 12n of a pass.
TEST(IntroScroller, MessageWrapsFromItsLastCharacterToItsFirst) {
  const int first_frame = static_cast<int>(tav::kFirstFrameRefresh);
  int last_drawn = tav::MessageLength - 1;
  while (!(tav::Message[last_drawn] >= 'A' && tav::Message[last_drawn] <= 'Z')) --last_drawn;
  const int frames[] = {12 * last_drawn, 12 * tav::MessageLength};
  const char expect[] = {tav::Message[last_drawn], tav::Message[0]};
  std::array<std::vector<uint8_t>, 2> seen;
  run_intro(
      {}, static_cast<size_t>(first_frame + 2 * frames[1] + 4), [&](const Refresh&, Machine& m) {
        for (int k = 0; k < 2; ++k) {
          // Frame f has drawn into half 0 once retrace first_frame + 2f + 1 begins.
          if (m.retraces_begun() - 1 != static_cast<uint64_t>(first_frame + 2 * frames[k] + 1))
            continue;
          for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 25; ++c) seen[k].push_back(pixel(m, 318 + c, 62 + r));
        }
      });
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(expect[k]);
    ASSERT_TRUE(expect[k] >= 'A' && expect[k] <= 'Z');
    const uint8_t* glyph = &tav::Font[(expect[k] - 'A') * tav::GlyphSize];
    EXPECT_EQ(seen[k], std::vector<uint8_t>(glyph, glyph + tav::GlyphSize));
  }
}

}  // namespace

namespace {

TEST(PrintCh, SelectsTheGlyphThatShowsEachMarkAndNothingOutsideTheSheet) {
  const std::pair<int, int> cases[] = {
      {'A', 0},  {'Z', 25}, {'\'', 26}, {'`', 26}, {'1', 27}, {'9', 35}, {'0', 36},
      {'.', 37}, {',', 38}, {';', 39},  {':', 40}, {'?', 45}, {'!', 47}, {'$', 48},
      {'%', 49}, {'&', 50}, {'*', 51},  {'(', 52}, {')', 53}, {'v', 53}, {' ', -1},
      {'-', -1}, {'w', -1}, {'@', -1},  {200, -1},
  };
  for (auto [ch, glyph] : cases)
    EXPECT_EQ(tav::glyph_of(static_cast<signed char>(ch)), glyph) << ch;
}

}  // namespace
