// The web host's own pure part: the mapping of virtual time onto the page's clock (its
// keys go through the key table, tested with the window's).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host/web/pacer.hpp"

using namespace platform::host::web;

namespace {

constexpr int64_t kMs = 1'000'000'000;  // picoseconds

TEST(PagePacer, RefreshIsDueAtItsVirtualTimeFromTheAnchor) {
  PagePacer p;
  p.anchor(5 * kMs, 1000.0);
  EXPECT_DOUBLE_EQ(p.due_ms(5 * kMs), 1000.0);
  EXPECT_DOUBLE_EQ(p.due_ms(5 * kMs + 16'748'000'000), 1016.748);
  EXPECT_TRUE(p.is_due(21 * kMs, 1016.0));
  EXPECT_FALSE(p.is_due(21 * kMs, 1015.9));
}

TEST(PagePacer, ALagBeyondTheLimitIsDroppedNotCaughtUp) {
  PagePacer p;
  p.anchor(0, 0.0);
  // Within the limit the machine catches up: nothing moves.
  EXPECT_FALSE(p.drop_lag(100 * kMs, 100.0 + PagePacer::kMaxLagMs));
  EXPECT_DOUBLE_EQ(p.due_ms(100 * kMs), 100.0);
  // A tab hidden for ten seconds: the next refresh is due now, the ones after it at
  // their spacing from it.
  EXPECT_TRUE(p.drop_lag(116 * kMs, 10'000.0));
  EXPECT_DOUBLE_EQ(p.due_ms(116 * kMs), 10'000.0);
  EXPECT_DOUBLE_EQ(p.due_ms(132 * kMs), 10'016.0);
  // Ahead of the clock is never a lag.
  EXPECT_FALSE(p.drop_lag(200 * kMs, 10'020.0));
}

}  // namespace
