// The strip of the inside view as the window uses it on the intro's run: wherever a
// click on it goes, back or ahead of where the run stands, the picture is the one a
// fresh headless run composes at that refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "intro/tav.hpp"
#include "platform/host/inside/inside_controller.hpp"
#include "platform/pc/stepped_run.hpp"
#include "tests/support/intro_harness.hpp"

namespace platform::host {
namespace {

double no_clock() {
  return 0;
}

TEST(InsideScrub, AClickOnTheStripShowsTheFreshRunsPictureThereBackAndAhead) {
  const std::vector<uint64_t> wanted = {150, 40, 700, 880, 600};
  std::map<uint64_t, pc::Refresh> fresh;
  test_support::HeadlessRun headless;
  headless.max_refreshes = 881;
  headless.on_refresh = [&](const pc::Refresh& r, pc::Machine&) {
    if (std::find(wanted.begin(), wanted.end(), r.index) != wanted.end()) fresh[r.index] = r;
  };
  test_support::run_intro_headless(headless);

  pc::SteppedRun run(tav::main);
  InsideController controller(no_clock);
  controller.open({});
  controller.power_on(run.machine());
  const pc::Refresh* r = run.next();
  // As the window has it: each refresh arrives and is shown, unless passed.
  const auto arrive = [&] {
    const Arrival a = controller.arrive(run.machine(), *r);
    if (a != Arrival::passed) controller.show(run.machine(), *r);
    return a;
  };
  arrive();
  while (r->index < 800) {
    r = run.next();
    arrive();
  }
  InspectView& view = *controller.view();
  EXPECT_EQ(view.known_refreshes(), 801u);
  const int y = view_layout::kStrip.y + 5;
  for (const uint64_t to : wanted) {
    SCOPED_TRACE(testing::Message() << "from " << r->index << " to " << to);
    int x = view_layout::kStrip.x;
    while (x < view_layout::kStrip.x + view_layout::kStrip.w && view.strip_refresh_at(x, y) != to)
      ++x;
    controller.click(x, y);
    controller.point(x, y, false);
    if (const auto back_to = controller.scrub(*r)) {
      EXPECT_LT(*back_to, r->index);
      r = run.go_to(*back_to);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(arrive(), Arrival::arrived);
    } else {
      EXPECT_GT(to, r->index);
      do {
        r = run.next();
        ASSERT_NE(r, nullptr);
      } while (arrive() == Arrival::passed);
    }
    EXPECT_TRUE(controller.holds());
    EXPECT_EQ(view.shown_index(), to);
    ASSERT_EQ(r->index, to);
    EXPECT_EQ(r->start_address, fresh[to].start_address);
    EXPECT_TRUE(r->rgb == fresh[to].rgb);
  }
  EXPECT_EQ(view.known_refreshes(), 881u) << "the run ahead is on the strip";
}

}  // namespace
}  // namespace platform::host
