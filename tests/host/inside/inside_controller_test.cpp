// The inside view's rules as both hosts use them, driven by hand: refreshes arrive,
// commands are given, and what the host is told to do is checked.
#include "platform/host/inside/inside_controller.hpp"

#include <gtest/gtest.h>

#include "platform/host/keys/keys.hpp"
#include "platform/pc/machine.hpp"
#include "platform/seam/dos.hpp"
#include "tests/pc/modex_setup.hpp"

namespace platform::host {
namespace {

double fake_now_ms = 0;
double fake_clock() {
  return fake_now_ms;
}

pc::Refresh refresh(uint64_t index, uint16_t start_address = 0) {
  pc::Refresh r;
  r.index = index;
  r.start_address = start_address;
  r.rate_hz = 70.086;
  return r;
}

class InsideControllerTest : public ::testing::Test {
 protected:
  InsideControllerTest() {
    controller.open({{"all", 0, 399, 0, 319}});
    controller.power_on(*machine);
  }
  // A new machine, as the host makes for going back.
  void power_on_again() {
    machine = std::make_unique<pc::Machine>();
    controller.power_on(*machine);
  }
  Arrival arrive(uint64_t index, uint16_t start_address = 0) {
    return controller.arrive(*machine, refresh(index, start_address));
  }
  // A key of the view pressed at refresh `index`.
  std::optional<uint64_t> press(int usage, uint64_t index) {
    const auto c = controller.command_for(usage);
    EXPECT_TRUE(c) << usage;
    return c ? controller.command(*c, refresh(index)) : std::nullopt;
  }

  std::unique_ptr<pc::Machine> machine = std::make_unique<pc::Machine>();
  InsideController controller{fake_clock};
};

TEST_F(InsideControllerTest, ViewKeysAreCommandsOnlyWhileTheViewIsOpen) {
  ASSERT_EQ(arrive(0), Arrival::shown);
  EXPECT_FALSE(press(hid::space, 0));
  EXPECT_TRUE(controller.paused());
  // A key of the program, or Shift, is no command.
  EXPECT_EQ(controller.command_for(hid::a), std::nullopt);
  EXPECT_EQ(controller.command_for(225), std::nullopt);
  // Closed, the view's keys are the program's like any other, and nothing is paused.
  controller.close();
  EXPECT_FALSE(controller.paused());
  EXPECT_EQ(controller.command_for(hid::space), std::nullopt);
  EXPECT_EQ(controller.command_for(hid::left), std::nullopt);
}

TEST_F(InsideControllerTest, PauseStepAndFrameStepTellTheHostWhenToPaceAndToHold) {
  ASSERT_EQ(arrive(0), Arrival::shown);
  EXPECT_TRUE(controller.paced());
  EXPECT_FALSE(controller.holds());
  controller.command(ViewCommand::pause, refresh(0));
  EXPECT_TRUE(controller.holds());
  EXPECT_FALSE(controller.paced());
  controller.command(ViewCommand::pause, refresh(0));
  EXPECT_FALSE(controller.holds());

  // One refresh forward: the program goes on to the next, held there.
  controller.command(ViewCommand::step, refresh(0));
  EXPECT_TRUE(controller.paused());
  EXPECT_FALSE(controller.holds());
  arrive(1);
  EXPECT_TRUE(controller.holds());
  EXPECT_FALSE(controller.paced());

  // One frame forward: unpaced and unheld through the refreshes shown from the same
  // start address, held at the first from another.
  controller.command(ViewCommand::step_frame, refresh(1, 0x0000));
  arrive(2, 0x0000);
  EXPECT_TRUE(controller.frame_step());
  EXPECT_FALSE(controller.paced());
  EXPECT_FALSE(controller.holds());
  arrive(3, 0x0000);
  EXPECT_FALSE(controller.holds());
  arrive(4, 0x4B00);
  EXPECT_FALSE(controller.frame_step());
  EXPECT_TRUE(controller.holds());
  // The frame step is over: the next refresh from the old address is held too.
  controller.command(ViewCommand::step, refresh(4, 0x4B00));
  arrive(5, 0x0000);
  EXPECT_TRUE(controller.holds());
}

TEST_F(InsideControllerTest, GoingBackPassesTheRefreshesOnTheWayAndPausesThere) {
  arrive(7);
  fake_now_ms = 100;
  const auto back_to = press(hid::left, 7);
  ASSERT_EQ(back_to, 6u);

  power_on_again();
  for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(arrive(i), Arrival::passed) << i;
  fake_now_ms = 112.5;
  EXPECT_EQ(arrive(6), Arrival::arrived);
  EXPECT_TRUE(controller.holds());
  EXPECT_EQ(controller.status().note, "back in 12.5 ms");
  // Resuming clears the note; the run after that shows every refresh.
  controller.command(ViewCommand::pause, refresh(6));
  EXPECT_EQ(controller.status().note, "");
  EXPECT_EQ(arrive(7), Arrival::shown);

  // The program starting again forgets where going back was to stop.
  press(hid::left, 7);
  controller.forget();
  power_on_again();
  EXPECT_EQ(arrive(0), Arrival::shown);
  EXPECT_FALSE(controller.paused());
}

// A link to a moment: the first run passes everything before it and pauses there, at the
// first refresh too; the refreshes after it show as usual once resumed.
TEST_F(InsideControllerTest, GoingToARefreshFromPowerOnPausesThere) {
  for (const uint64_t at : {uint64_t{0}, uint64_t{4}}) {
    fake_now_ms = 10;
    controller.go_to(at);
    power_on_again();
    for (uint64_t i = 0; i < at; ++i) EXPECT_EQ(arrive(i), Arrival::passed) << at << " " << i;
    fake_now_ms = 13;
    EXPECT_EQ(arrive(at), Arrival::arrived) << at;
    EXPECT_TRUE(controller.holds()) << at;
    EXPECT_EQ(controller.status().note, "there in 3.0 ms");
    controller.command(ViewCommand::pause, refresh(at));
    EXPECT_EQ(arrive(at + 1), Arrival::shown) << at;
  }
}

TEST_F(InsideControllerTest, HowFarBackAndHowFast) {
  // Nothing before the first refresh: Left there does nothing at all.
  EXPECT_EQ(press(hid::left, 0), std::nullopt);
  // A second back is the refresh rate rounded, never before the first.
  EXPECT_EQ(controller.command(ViewCommand::back_second, refresh(100)), 30u);
  EXPECT_EQ(controller.command(ViewCommand::back_second, refresh(50)), 0u);
  EXPECT_EQ(press(hid::page_up, 71), 1u);

  EXPECT_EQ(controller.speed(), 1);
  for (const auto& [usage, speed, name] : {std::tuple{hid::minus, 0.25, "x1/4"},
                                           {hid::keypad_minus, 0.25, "x1/4"},
                                           {hid::equals, 1.0, "x1"},
                                           {hid::keypad_plus, 4.0, "x4"},
                                           {hid::equals, 4.0, "x4"}}) {
    press(usage, 0);
    EXPECT_EQ(controller.speed(), speed) << usage;
    EXPECT_STREQ(controller.status().speed, name) << usage;
  }
}

TEST_F(InsideControllerTest, TheWheelZoomsAboutThePointedPixelAndADragPansTheZoomedScreen) {
  namespace layout = view_layout;
  pc::MachineScope scope{*machine};
  test_support::set_unchained_320x240();
  outpw(0x3D4, 0x4013);  // 512 x 512
  machine->wait_for_retrace();
  const pc::Refresh r = machine->compose_now();
  controller.arrive(*machine, r);
  controller.show(*machine, r);
  InspectView& view = *controller.view();
  const auto under = [&](int x, int y) {
    int vx = -1, vy = -1;
    view.to_virtual(x, y, vx, vy);
    return std::pair{vx, vy};
  };
  const int x = view.screen_x(100) + 0, y = view.screen_y(60);
  // Each notch doubles or halves, 1x to 16x, and the pixel pointed at stays under the
  // pointer.
  for (const auto& [steps, zoom] : {std::pair{1, 2}, {2, 8}, {5, 16}, {-1, 8}, {-9, 1}, {-1, 1}}) {
    controller.wheel(x, y, steps);
    EXPECT_EQ(view.zoom(), zoom) << steps;
    EXPECT_EQ(under(x, y), std::pair(100, 60)) << steps;
  }
  // Over the palette the wheel does nothing.
  controller.wheel(layout::kPalette.x + 4, layout::kPalette.y + 4, 2);
  EXPECT_EQ(view.zoom(), 1);

  // Held, the pixel grabbed follows the pointer; let go, the screen stays.
  controller.wheel(x, y, 2);
  controller.click(x + 1, y + 2);
  controller.point(x + 41, y + 22, true);
  EXPECT_EQ(under(x + 41, y + 22), std::pair(100, 60));
  EXPECT_EQ(under(x + 37, y + 22), std::pair(99, 60));
  controller.point(x + 81, y + 42, true);
  EXPECT_EQ(under(x + 81, y + 42), std::pair(100, 60));
  controller.point(x + 81, y + 42, false);
  EXPECT_EQ(under(x + 81, y + 42), std::pair(100, 60));
  // Pressed, moved and let go between two looks, as a quick drag is: it ends where the
  // button came up. The pointer leaving the canvas drags nothing.
  controller.click(x + 81, y + 42);
  controller.point(x + 21, y + 2, false);
  EXPECT_EQ(under(x + 21, y + 2), std::pair(100, 60));
  controller.click(x + 21, y + 2);
  controller.point(-1, -1, false);
  EXPECT_EQ(under(x + 21, y + 2), std::pair(100, 60));
  // Moved without the button, nothing is dragged; pressed again, the grab is new.
  controller.point(x + 200, y, false);
  EXPECT_EQ(under(x + 21, y + 2), std::pair(100, 60));
  const auto grabbed = under(x + 200, y);
  controller.point(x + 200, y, true);
  controller.point(x + 100, y, true);
  EXPECT_EQ(under(x + 100, y), grabbed);
  // Dragged past the screen's top left corner, the corner stays at the panel's.
  controller.click(layout::kScreen.x + 10, layout::kScreen.y + 10);
  controller.point(layout::kScreen.x + 500, layout::kScreen.y + 500, true);
  controller.point(layout::kScreen.x + 500, layout::kScreen.y + 500, false);
  EXPECT_EQ(under(layout::kScreen.x, layout::kScreen.y), std::pair(0, 0));
  // At 1x a drag moves nothing: the whole screen is in the panel.
  controller.wheel(x, y, -2);
  controller.click(x, y);
  controller.point(x + 50, y + 50, true);
  EXPECT_EQ(under(x, y), std::pair(100, 60));
}

TEST_F(InsideControllerTest, TheStripGoesToAnyRefreshAndCountsOnlyWhatItHasNoMarksOf) {
  pc::MachineScope scope{*machine};
  for (uint64_t i = 0; i < 10; ++i) {
    machine->wait_for_retrace();
    arrive(i);
    controller.count_for(*machine, i + 1);
  }
  InspectView& view = *controller.view();
  EXPECT_EQ(view.known_refreshes(), 10u);
  const auto strip_x = [&](uint64_t index) {
    for (int x = view_layout::kStrip.x; x < view_layout::kStrip.x + view_layout::kStrip.w; ++x)
      if (view.strip_refresh_at(x, view_layout::kStrip.y + 5) == index) return x;
    return -1;
  };
  const int y = view_layout::kStrip.y + 5;
  EXPECT_EQ(view.strip_refresh_at(view_layout::kStrip.x + 2, y), std::nullopt) << "its label";
  EXPECT_EQ(view.strip_refresh_at(strip_x(3), view_layout::kStrip.y - 1), std::nullopt);

  // Back: the host is told to go back, and the refreshes on the way are not counted
  // again, their marks being known.
  controller.click(strip_x(3), y);
  EXPECT_EQ(controller.scrub(refresh(9)), 3u);
  EXPECT_EQ(controller.scrub(refresh(9)), std::nullopt) << "told once";
  EXPECT_FALSE(controller.wants_counts(0));
  EXPECT_TRUE(controller.wants_counts(3));
  power_on_again();
  for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(arrive(i), Arrival::passed);
  EXPECT_EQ(arrive(3), Arrival::arrived);
  EXPECT_TRUE(controller.holds());

  // Ahead, past the run's end: the run goes on unpaced, counting the refreshes it has
  // not run before, and is held at the one clicked.
  controller.click(strip_x(30), y);
  controller.point(strip_x(40), y, true);  // dragged on, held
  EXPECT_EQ(controller.scrub(refresh(3)), std::nullopt);
  EXPECT_FALSE(controller.holds());
  EXPECT_FALSE(controller.paced());
  EXPECT_FALSE(controller.wants_counts(9));
  EXPECT_TRUE(controller.wants_counts(10));
  for (uint64_t i = 4; i < 40; ++i) EXPECT_EQ(arrive(i), Arrival::passed) << i;
  EXPECT_EQ(arrive(40), Arrival::arrived);
  EXPECT_TRUE(controller.holds());
  EXPECT_EQ(controller.status().note, "ahead in 0.0 ms");

  // The wheel over the strip narrows it about the refresh pointed at.
  const int x = strip_x(40);
  controller.wheel(x, y, 2);
  EXPECT_EQ(view.strip_refresh_at(x, y), 40u);
  // At most 16 pixels a refresh: further notches change nothing.
  const auto across_160 = [&] { return *view.strip_refresh_at(x + 160, y) - 40; };
  EXPECT_NEAR(static_cast<double>(across_160()), 10, 1);
  controller.wheel(x, y, 3);
  EXPECT_NEAR(static_cast<double>(across_160()), 10, 1);
  EXPECT_EQ(view.strip_refresh_at(x, y), 40u);
  // Out again, to the whole run.
  controller.wheel(x, y, -9);
  EXPECT_EQ(view.strip_refresh_at(view_layout::kStrip.x + view_layout::kStripLabel, y), 0u);

  controller.close();
  EXPECT_FALSE(controller.wants_counts(50));
}

// Running on to a refresh ahead widens the strip: under a pointer that stays where it
// clicked, held or let go, the strip now names a later refresh, which is no new place
// to go to.
TEST_F(InsideControllerTest, AClickAheadGoesThereOnceThoughTheStripWidensUnderThePointer) {
  pc::MachineScope scope{*machine};
  const auto run_to = [&](uint64_t from, uint64_t to) {
    for (uint64_t i = from; i <= to; ++i) {
      machine->wait_for_retrace();
      arrive(i);
      controller.count_for(*machine, i + 1);
    }
  };
  run_to(0, 399);
  InspectView& view = *controller.view();
  const int y = view_layout::kStrip.y + 5;
  int x = view_layout::kStrip.x + view_layout::kStrip.w - 1;
  while (view.strip_refresh_at(x, y) > 440u) --x;
  ASSERT_EQ(view.strip_refresh_at(x, y), 440u);
  controller.click(x, y);
  controller.point(x, y, true);
  EXPECT_EQ(controller.scrub(refresh(399)), std::nullopt) << "ahead: the run goes on";
  run_to(400, 440);
  EXPECT_TRUE(controller.holds());
  ASSERT_GT(view.strip_refresh_at(x, y), 440u) << "the strip widened";
  controller.point(x, y, true);
  EXPECT_EQ(controller.scrub(refresh(440)), std::nullopt) << "held";
  EXPECT_TRUE(controller.holds()) << "and not running on";
  controller.point(x, y, false);
  EXPECT_EQ(controller.scrub(refresh(440)), std::nullopt) << "let go";
  EXPECT_TRUE(controller.holds());
  // Moved, it goes where the pointer is (back there, as the host is told).
  controller.click(x, y);
  controller.point(x - 400, y, false);
  ASSERT_LT(view.strip_refresh_at(x - 400, y), 440u);
  EXPECT_EQ(controller.scrub(refresh(440)), view.strip_refresh_at(x - 400, y));
}

}  // namespace
}  // namespace platform::host
