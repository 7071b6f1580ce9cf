// Complete runs of the intro, each to the return of tav::main, built with the test
// suite's AddressSanitizer and UBSan: a run that touches memory it does not own or
// overflows a signed integer ends the program here. What the runs then look at is the
// machine the intro hands back to DOS: it must be the same as a freshly powered one in
// text mode, down to every register the video BIOS programs.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "intro/facts.hpp"
#include "tests/support/intro_harness.hpp"

using platform::pc::Machine;
using platform::pc::Refresh;

namespace {

constexpr uint16_t kEscape = tav::kEscapeKey;
// Far beyond the longest run (drop-in, a whole colour cycle and the longest fade-out
// take under 3,600 refreshes): a run that gets here has hung.
constexpr uint64_t kRefreshLimit = 8000;

struct Ending {
  bool returned = false;
  uint64_t retraces = 0;
  Refresh last_composed;  // by the last retrace of the intro
  Refresh first_text;     // by the first retrace after tav::main returned
};

// Runs the intro with one keystroke and leaves `m` as the intro left it.
Ending run_to_the_end(Machine& m, uint64_t key_retrace) {
  Ending e;
  // The intro asks the machine for nothing it does not emulate.
  m.set_log_sink([](const std::string& message) { ADD_FAILURE() << message; });
  test_support::HeadlessRun run;
  run.keys = {{key_retrace, kEscape}};
  run.max_refreshes = kRefreshLimit;
  run.on_refresh = [&](const Refresh& r, Machine&) { e.last_composed = r; };
  const test_support::HeadlessResult result = test_support::run_intro_headless(m, run);
  e.returned = result.finished;
  e.retraces = result.refreshes;
  if (e.returned) {
    m.set_refresh_sink([&](const Refresh& r) { e.first_text = r; });
    m.wait_for_retrace();
    m.set_refresh_sink({});
  }
  return e;
}

struct Case {
  const char* name;
  // Where the key comes: a retrace number, or a frame of the loop whose key poll is
  // the first to see it.
  bool in_frame;
  uint64_t at;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class FullRun : public ::testing::TestWithParam<Case> {
 protected:
  static uint64_t key_retrace(const Case& c) {
    return c.in_frame ? tav::key_poll_retrace(c.at) : c.at;
  }
};

TEST_P(FullRun, EndsInTextModeAsAFreshMachineHasIt) {
  const Case& c = GetParam();
  Machine m;
  const uint64_t key = key_retrace(c);
  const Ending e = run_to_the_end(m, key);
  ASSERT_TRUE(e.returned) << "still running after " << e.retraces << " refreshes";
  ASSERT_GT(e.retraces, key) << "ended before the key came";

  // The keystroke was taken, through the BIOS's own pointers.
  EXPECT_EQ(m.keys_buffered(), 0u);
  EXPECT_EQ(m.bda_word(platform::pc::bda::kKeyHead), m.bda_word(platform::pc::bda::kKeyTail));

  // The last retrace came while the intro still drew in the unchained mode; the mode
  // change after it is what the next refresh shows.
  EXPECT_EQ(e.last_composed.width, 320);
  EXPECT_EQ(e.last_composed.height, 240);
  EXPECT_EQ(m.bda_byte(platform::pc::bda::kVideoMode), 0x03);
  EXPECT_EQ(e.first_text.width, 720);
  EXPECT_EQ(e.first_text.height, 400);
  EXPECT_NEAR(e.first_text.rate_hz, 70.09, 0.01);

  // That retrace also latched the text mode's start address, so from now on the screen
  // is the one of a machine that has only been switched on, brought to the same refresh
  // so that the cursor blinks in the same phase.
  Machine fresh;
  while (fresh.retraces_begun() < m.retraces_begun()) fresh.wait_for_retrace();
  const Refresh shown = m.compose_now(), expect = fresh.compose_now();
  ASSERT_EQ(shown.rgb.size(), expect.rgb.size());
  EXPECT_TRUE(shown.rgb == expect.rgb) << "the text screen differs";

  const platform::pc::Vga& v = m.vga();
  const platform::pc::Vga& f = fresh.vga();
  EXPECT_EQ(v.general.misc_output, f.general.misc_output);
  EXPECT_EQ(v.seq.reg, f.seq.reg);
  EXPECT_EQ(v.crtc.reg, f.crtc.reg);
  EXPECT_EQ(v.gc.reg, f.gc.reg);
  EXPECT_EQ(v.ac.reg, f.ac.reg);
  EXPECT_TRUE(v.ac.pas);
  EXPECT_EQ(v.dac.pel_mask, f.dac.pel_mask);
  EXPECT_EQ(v.dac.entries, f.dac.entries) << "not the text mode's default palette";
  EXPECT_TRUE(v.timing() == f.timing());
  EXPECT_EQ(std::memcmp(m.text_memory(), fresh.text_memory(), 0x8000), 0);
  // The video part of the BIOS data area: mode, columns, page size and offset, cursor
  // positions, shape, active page, CRTC port, rows, character height.
  for (uint16_t off = 0x49; off <= 0x66; ++off)
    EXPECT_EQ(m.bda_byte(off), fresh.bda_byte(off)) << "BIOS data area 0x" << std::hex << off;
  for (uint16_t off = 0x84; off <= 0x86; ++off)
    EXPECT_EQ(m.bda_byte(off), fresh.bda_byte(off)) << "BIOS data area 0x" << std::hex << off;
}

// The three places a key can meet the colour cycle: before it starts, late in the first
// cycle (1337 is the last count whose 63 darkening frames all come before the counter
// wraps), and so late that the counter wraps while the picture darkens.
INSTANTIATE_TEST_SUITE_P(Keys, FullRun,
                         ::testing::Values(Case{"DuringTheDropIn", false, 200},
                                           Case{"LateInTheFirstCycle", true, 1337},
                                           Case{"CounterWrapsDuringTheFadeOut", true, 1338}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
