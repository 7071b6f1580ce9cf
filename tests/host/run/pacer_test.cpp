// The pacing decisions, with made-up wall-clock instants: nothing here sleeps or reads
// the clock.
#include "platform/host/run/pacer.hpp"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

// A refresh of the intro's mode: 800 x 527 dots at 25.175 MHz, in picoseconds.
constexpr int64_t kPeriodPs = 800LL * 527 * 1'000'000'000'000 / 25'175'000;
constexpr int64_t kStart = 5'000'000'000;  // wall time of the first refresh
// A period that is whole in nanoseconds too, where rounding is not the point.
constexpr int64_t kTidyPs = 16'000'000'000, kTidyNs = 16'000'000;

TEST(WindowPacer, RefreshesFallDueAtTheEmulatedRate) {
  WindowPacer p;
  const int64_t v0 = 123'456'789;  // the machine's clock need not start at zero
  EXPECT_EQ(p.due(v0, kStart), kStart);
  // Asked early, as a window that has just presented is: the instant is ahead.
  for (int n = 1; n <= 600; ++n) {
    const int64_t due = p.due(v0 + n * kPeriodPs, kStart + (n - 1) * kPeriodPs / 1000 + 100);
    EXPECT_NEAR(static_cast<double>(due - kStart), n * kPeriodPs / 1000.0, 1.0);
  }
}

TEST(WindowPacer, SmallLatenessIsMadeUpButAStallIsSkipped) {
  WindowPacer p;
  p.due(0, kStart);
  // 5 ms late: still due at its own instant, so the next one comes on time.
  EXPECT_EQ(p.due(kTidyPs, kStart + kTidyNs + 5'000'000), kStart + kTidyNs);
  EXPECT_EQ(p.due(2 * kTidyPs, kStart + kTidyNs + 6'000'000), kStart + 2 * kTidyNs);

  // The process was stopped for two seconds: the refresh is due now, and the ones
  // after it follow at the normal pace from there instead of all at once.
  const int64_t resumed = kStart + 2 * kTidyNs + 2'000'000'000;
  EXPECT_EQ(p.due(3 * kTidyPs, resumed), resumed);
  EXPECT_EQ(p.due(4 * kTidyPs, resumed + 1'000), resumed + kTidyNs);
  EXPECT_EQ(p.due(5 * kTidyPs, resumed + 2'000), resumed + 2 * kTidyNs);
}

TEST(WindowPacer, AStretchChangeContinuesFromTheLastRefresh) {
  WindowPacer p;
  p.due(0, kStart);
  p.due(kTidyPs, kStart);
  // Locked to a display that runs 4 % slower: each refresh now takes 4 % longer.
  p.set_stretch(1.04);
  EXPECT_EQ(p.due(2 * kTidyPs, kStart), kStart + kTidyNs + kTidyNs * 104 / 100);
  EXPECT_EQ(p.due(3 * kTidyPs, kStart), kStart + kTidyNs + 2 * kTidyNs * 104 / 100);
}

TEST(WindowPacer, TheDisplaysSyncSetsThePhase) {
  WindowPacer p;
  p.set_stretch(0.995);
  p.due(0, kStart);
  // The picture went out on a sync 3 ms after it was due: the next is due one
  // stretched period after that sync, not after the old instant.
  const int64_t sync = kStart + 3'000'000;
  p.synced(0, sync);
  EXPECT_EQ(p.due(kTidyPs, sync + 1'000), sync + kTidyNs * 995 / 1000);
}

TEST(WindowPacer, LockingNeedsADisplayWithinOnePercent) {
  const struct {
    double display, emulated;
    bool lock;
  } cases[] = {
      {60, 59.71, true},  {59.94, 59.71, true}, {60.3, 59.71, true}, {60.4, 59.71, false},
      {59, 59.71, false}, {70, 70.09, true},    {75, 70.09, false},  {144, 59.71, false},
      {30, 59.71, false}, {0, 59.71, false},    {60, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(display_can_lock(c.display, c.emulated), c.lock) << c.display << " " << c.emulated;
}

}  // namespace
}  // namespace platform::host
