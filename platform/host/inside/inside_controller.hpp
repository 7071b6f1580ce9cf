// The inside view's rules, the same in the window and on the page: pausing, stepping a
// refresh or a frame, going back, the speed and where the pointer is. A host only maps
// its own events to these calls, paces the refreshes it is told to pace and, told to go
// back, has its run (platform/pc/stepped_run.hpp) go back there, which also gives the
// program every keystroke again at the refresh it came at.
//
// Nothing here knows a clock, a window or a browser, so the rules are tested as they
// are.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/inside/inside_view.hpp"
#include "platform/host/look/layout.hpp"
#include "platform/pc/refresh.hpp"

namespace platform::pc {
class Machine;
}

namespace platform::host {

enum class ViewCommand {
  pause,        // pause or resume
  step,         // one refresh forward, paused
  step_frame,   // on to the next refresh shown from another start address: the next
                // half a double-buffered program shows
  back,         // one refresh back
  back_second,  // one second back
  slower,       // down to a quarter of the emulated speed
  faster,       // up to four times it
  tint,         // the bytes written and read in the refresh shown, tinted, or not
};

// The command a key (by HID usage) gives while the view is open; nothing for the keys
// that go to the program:
//   Pause, Space   pause and resume
//   Right          one refresh forward (paused)
//   Down           one frame forward
//   Left, PgUp     one refresh back, one second back
//   -, +           a quarter, once or four times the emulated speed (keypad's too)
//   W              tint what the refresh shown wrote and read on the virtual screen
std::optional<ViewCommand> view_command(int usage);

// What a refresh is to the host.
enum class Arrival {
  passed,   // going back and short of the refresh wanted: nothing to show or wait for
  arrived,  // the refresh going back was for, now paused
  shown,    // any other
};

class InsideController {
 public:
  // Milliseconds of any monotonic clock, for the time going back took.
  using Clock = double (*)();
  explicit InsideController(Clock now_ms) : now_ms_(now_ms) {}

  // The view opens with `areas`, the program's own division of the virtual screen, and
  // closes (the page lets the visitor do both at any time; the window opens it once).
  void open(std::vector<NamedArea> areas);
  void close();
  InspectView* view() { return view_.get(); }

  // A new run from power-on.
  void power_on(pc::Machine& machine);
  // The program ended and starts again: the pause and where to go are forgotten.
  void forget();

  // Every refresh the run hands over, right after it was composed.
  Arrival arrive(pc::Machine& machine, const pc::Refresh& r);
  // The refresh the view shows, after the host's pacing.
  void show(pc::Machine& machine, const pc::Refresh& r);

  // The command a key (by HID usage) gives while the view is open; none while it is
  // closed, when every key is the program's.
  std::optional<ViewCommand> command_for(int usage) const;
  // A command given at refresh `r` (the one shown). One to go back returns the refresh
  // to go back to.
  std::optional<uint64_t> command(ViewCommand c, const pc::Refresh& r);
  // The run from power-on about to start passes every refresh before `index` unseen and
  // pauses there, as going back does (a link to a moment opens so).
  void go_to(uint64_t index);
  // The pointer over the canvas (-1, -1: off it); `held`: its button is down, which
  // drags the virtual screen it went down on (when zoomed), the pixel it grabbed staying
  // under it. The first look with the button up ends the drag at that point.
  void point(int x, int y, bool held = false);
  // The button went down at (x, y): names what is there, and grabs it. On the strip,
  // the refresh under it is the one to go to, and while held, the one under the pointer.
  void click(int x, int y);
  // After the pointer's events of a look: the refresh the strip was clicked or dragged
  // to, if any. One before `r` is returned, as a command to go back does: the host goes
  // back there. One after it the run reaches by running on, unpaced and unshown
  // (Arrival::passed), and pauses there.
  std::optional<uint64_t> scrub(const pc::Refresh& r);
  // The wheel turned `steps` notches (away from the user: positive) with the pointer at
  // (x, y): over the virtual screen each notch doubles or halves its zoom, 1x to 16x,
  // the pixel pointed at staying under the pointer; over the strip, its span.
  void wheel(int x, int y, int steps);

  // The counts cost the machine a slower path for every access: they run only while
  // the view is open and, on the way to another refresh, only for the refreshes the
  // strip has no marks of yet.
  bool wants_counts(uint64_t next_index) const;
  // Sets the machine's counting for the refresh `next_index` to come, and whether it is
  // composed at all: going back, the pictures on the way are never seen.
  void count_for(pc::Machine& machine, uint64_t next_index) const;

  bool paused() const { return paused_; }
  // The refresh arrived at is passed on the way of a frame step.
  bool frame_step() const { return frame_step_; }
  // The host paces the refresh arrived at to real time at speed() ...
  bool paced() const { return !paused_ && !frame_step_ && !hold_at_; }
  // ... and holds the program at it while this is true, looking at its events.
  bool holds() const { return paused_ && !step_ && !frame_step_ && !hold_at_; }
  double speed() const;
  // For the view's status line: paused or not, the speed, how long going back took.
  ViewStatus status() const;

  // The view's canvas with the status line, what changed since the last call.
  void draw(Canvas& canvas);

 private:
  Clock now_ms_;
  std::unique_ptr<InspectView> view_;
  std::optional<uint64_t> hold_at_;     // going back: run to this refresh, then pause
  std::optional<uint16_t> frame_from_;  // a frame step: on until another start address
  double back_started_ms_ = 0;
  const char* hold_note_ = "";  // said with the time reaching hold_at_ took
  bool paused_ = false;
  bool step_ = false;        // a step was asked for at the refresh shown
  bool frame_step_ = false;  // the refresh arrived at is passed by a frame step
  int speed_ = 1;
  std::string note_;
  // A drag of the virtual screen: the pixel grabbed and where in it the pointer was.
  struct Grab {
    int vx, vy, dx, dy;
  };
  std::optional<Grab> grab_;
  bool held_ = false;
  bool scrubbing_ = false;            // the button went down on the strip
  int scrub_x_ = -1;                  // the column it last pointed at there
  std::optional<uint64_t> scrub_to_;  // the refresh the strip was last set to
  void grab_at(int x, int y);
};

}  // namespace platform::host
