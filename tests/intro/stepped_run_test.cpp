// The intro run refresh by refresh with going back: wherever it goes, the picture is
// the one a fresh headless run with the same keys composes at that refresh.
#include "platform/pc/stepped_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "bios/graph.hpp"
#include "intro/facts.hpp"
#include "intro/tav.hpp"
#include "platform/seam/dos.hpp"
#include "platform/pc/routines.hpp"
#include "tests/support/intro_harness.hpp"

using platform::pc::Machine;
using platform::pc::Refresh;
using platform::pc::SteppedRun;

// A program whose picture shows its own counts: one in a static, one on its stack.
namespace counting_program {

// Volatile, or the optimiser keeps it in a register across the loop, on the stack.
volatile uint16_t frames = 0;

void main() {
  for (uint16_t local = 0;; local = static_cast<uint16_t>(local + 3)) {
    frames = static_cast<uint16_t>(frames + 1);
    platform::pokew(0xB800, 0, static_cast<uint16_t>(0x0700 | ('0' + frames % 7)));
    platform::pokew(0xB800, 2, static_cast<uint16_t>(0x0700 | ('0' + local % 7)));
    graph::WaitVert();
  }
}

}  // namespace counting_program

namespace {

using Keys = std::vector<std::pair<uint64_t, uint16_t>>;

// The fresh run's pictures at `wanted`, with `keys` entering at their refreshes.
std::map<uint64_t, Refresh> fresh_pictures(const std::vector<uint64_t>& wanted, const Keys& keys) {
  std::map<uint64_t, Refresh> out;
  test_support::HeadlessRun run;
  run.keys = keys;
  run.max_refreshes = *std::max_element(wanted.begin(), wanted.end()) + 1;
  run.on_refresh = [&](const Refresh& r, Machine&) {
    if (std::find(wanted.begin(), wanted.end(), r.index) != wanted.end()) out[r.index] = r;
  };
  test_support::run_intro_headless(run);
  return out;
}

void expect_same(const Refresh* got, const Refresh& want) {
  ASSERT_NE(got, nullptr) << "refresh " << want.index;
  EXPECT_EQ(got->index, want.index);
  EXPECT_EQ(got->start_address, want.start_address) << "refresh " << want.index;
  EXPECT_TRUE(got->rgb == want.rgb) << "refresh " << want.index;
}

TEST(SteppedRun, TheProgramsStaticsAreGatheredForCheckpoints) {
  SteppedRun run(tav::main);
  EXPECT_TRUE(run.checkpoints_possible());
}

TEST(SteppedRun, AProgramsStaticsAndStackGoBackWithIt) {
  const auto cells = [](Machine& m) {
    return std::make_pair(m.text_memory()[0], m.text_memory()[2]);
  };
  std::map<uint64_t, std::pair<uint8_t, uint8_t>> fresh;
  {
    counting_program::frames = 0;
    SteppedRun run(counting_program::main);
    for (uint64_t i = 0; i <= 700; ++i) {
      const uint64_t index = run.next()->index;
      fresh[index] = cells(run.machine());
    }
  }
  counting_program::frames = 0;  // as a new process has it
  SteppedRun run(counting_program::main, {}, {100, size_t{48} << 20});
  run.go_to(700);
  for (const uint64_t i : {650, 123, 699, 0, 401, 700}) {
    run.go_to(i);
    EXPECT_EQ(cells(run.machine()), fresh.at(i)) << "refresh " << i;
  }
}

TEST(SteppedRun, GoingBackAndForthShowsTheFreshRunsPictureUpTo36000) {
  // The drop-in, the first frames, across checkpoints, one before and one on them, a
  // colour window, and far into a long run.
  const std::vector<uint64_t> order = {0,     1,   5,     100,   239,  240,   241,
                                       500,   480, 2999,  3000,  1401, 14000, 13999,
                                       36000, 2,   35999, 20000, 241,  35761, 36000};
  const auto want = fresh_pictures(order, {});
  SteppedRun run(tav::main);
  ASSERT_TRUE(run.checkpoints_possible());
  // The first refreshes one by one, as the window shows them; then on to the end
  // composing only that, and back and forth.
  for (uint64_t i = 0; i <= 3000; ++i) {
    const Refresh* r = run.next();
    ASSERT_NE(r, nullptr);
    if (want.count(i)) expect_same(r, want.at(i));
  }
  for (const uint64_t i : order) expect_same(run.go_to(i), want.at(i));
  EXPECT_LE(run.checkpoint_bytes(), size_t{64} << 20);
  EXPECT_GE(run.checkpoint_count(), 36000u / run.checkpoint_every());
}

TEST(SteppedRun, KeysGivenComeAgainAtTheirRefreshAfterGoingBack) {
  // A key the frame loop sees at frame 300, which fades the intro out.
  const uint64_t key_at = tav::key_poll_retrace(300);
  const Keys keys = {{key_at, tav::kEscapeKey}};
  const std::vector<uint64_t> at = {key_at - 1, key_at + 1, key_at + 60};
  const auto want = fresh_pictures(at, keys);
  const auto without = fresh_pictures({key_at + 60}, {});
  ASSERT_FALSE(want.at(key_at + 60).rgb == without.at(key_at + 60).rgb) << "the key shows";

  SteppedRun run(tav::main, {}, {60, size_t{48} << 20});
  ASSERT_NE(run.go_to(key_at + 100), nullptr);
  ASSERT_NE(run.go_to(key_at), nullptr);
  EXPECT_TRUE(run.give_key(tav::kEscapeKey));
  for (const uint64_t i : {key_at + 60, key_at - 1, key_at + 1, key_at + 60})
    expect_same(run.go_to(i), want.at(i));

  // Back before it and on to it again: in the buffer once, as it entered once.
  SteppedRun twice(tav::main);
  twice.go_to(10);
  twice.give_key(tav::kEscapeKey);
  twice.go_to(5);
  EXPECT_EQ(twice.machine().keys_buffered(), 0u);
  twice.go_to(10);
  EXPECT_EQ(twice.machine().keys_buffered(), 1u);
}

TEST(SteppedRun, TheCountsAfterGoingBackAreThoseOfTheRefreshItself) {
  const uint64_t drawing = tav::kFirstFrameRefresh + 2 * 108 + 1;
  SteppedRun run(tav::main, [](Machine& m) {
    m.set_counting(true);
    m.set_touch_tracking(true);
  });
  platform::pc::Activity first;
  size_t written = 0;
  for (;;) {
    const Refresh* r = run.next();
    ASSERT_NE(r, nullptr);
    if (r->index == drawing) {
      first = run.machine().activity();
      for (const auto& p : run.machine().touched()->written) written += p.count();
    }
    if (r->index == drawing + 500) break;
    run.machine().activity() = {};
    run.machine().touched()->clear();
  }
  ASSERT_GT(written, 0u);
  run.go_to(drawing);
  EXPECT_EQ(run.machine().activity().routines, first.routines);
  EXPECT_EQ(run.machine().activity().plane_bytes, first.plane_bytes);
  size_t again = 0;
  for (const auto& p : run.machine().touched()->written) again += p.count();
  EXPECT_EQ(again, written);
}

TEST(SteppedRun, TheProgramsEndAndWhatItThrowsComeOut) {
  // The intro fades out on its key and returns: the end, then back into it again.
  SteppedRun run(tav::main, [](Machine& m) { m.schedule_key(200, tav::kEscapeKey); });
  uint64_t last = 0;
  while (const Refresh* r = run.next()) last = r->index;
  EXPECT_TRUE(run.ended());
  EXPECT_EQ(run.go_to(last + 1), nullptr);
  const auto want = fresh_pictures({last - 10}, {{200, tav::kEscapeKey}});
  expect_same(run.go_to(last - 10), want.at(last - 10));

  struct Failure {};
  SteppedRun failing([] { throw Failure{}; });
  EXPECT_THROW(failing.next(), Failure);
  EXPECT_TRUE(failing.ended());
}

}  // namespace
