// Real-time pacing: which wall-clock instant each refresh belongs to.
//
// The machine's virtual clock stamps every refresh (the instant its retrace began). The
// pacer maps virtual time onto the wall clock through an anchor, a pair of instants
// known to belong together, and a stretch (wall seconds per virtual second: 1 when the
// clock paces, the emulated over the display's rate when the display's vertical sync
// does). The window sleeps until the refresh is due, so a waiting intro costs almost
// nothing. A run that falls behind (a stalled window, a suspended process) moves the
// anchor to now: the lost time is skipped rather than raced through.
//
// Times are plain numbers here, wall time in nanoseconds of any monotonic clock, so
// that the logic can be checked with made-up instants.
#pragma once

#include <cstdint>

namespace platform::host {

// When the window shows each refresh (the browser page has its own, PagePacer).
class WindowPacer {
 public:
  // Wall seconds per virtual second from the next refresh on; the refresh last planned
  // keeps its instant, so a change of stretch never jumps.
  void set_stretch(double stretch);
  double stretch() const { return stretch_; }

  // The wall instant at which the refresh stamped `virtual_ps` is due, given that it is
  // `now_ns`. A refresh later than the slack is due now, and the schedule restarts from it.
  int64_t due(int64_t virtual_ps, int64_t now_ns);

  // The refresh stamped `virtual_ps` reached the screen at `at_ns`, on a vertical sync
  // of the display: the schedule follows the display's own phase from here.
  void synced(int64_t virtual_ps, int64_t at_ns);

  // How late a refresh may be before the lost time is given up: half of a 60 Hz frame.
  // Later ones would have to follow each other faster than the display shows them.
  static constexpr int64_t kSlackNs = 8'000'000;

 private:
  void anchor(int64_t virtual_ps, int64_t wall_ns);
  int64_t wall_of(int64_t virtual_ps) const;

  bool anchored_ = false;
  int64_t anchor_virtual_ps_ = 0;
  int64_t anchor_wall_ns_ = 0;
  double stretch_ = 1.0;
  int64_t last_virtual_ps_ = 0;
  int64_t last_due_ns_ = 0;
};

// The monotonic clock, in nanoseconds.
int64_t monotonic_ns();
// Sleeps until `deadline_ns` of monotonic_ns(); returns early, false, when a stop
// signal (signals.hpp) arrives.
bool sleep_until(int64_t deadline_ns);

// True when a display refreshing at `display_hz` can show every refresh of an emulated
// `emulated_hz` on its vertical sync: within 1 % of each other.
bool display_can_lock(double display_hz, double emulated_hz);

}  // namespace platform::host
