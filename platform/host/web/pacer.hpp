// Maps the machine's virtual time onto the page's clock (milliseconds, as
// performance.now() and requestAnimationFrame count them).
//
// A refresh composed when retrace n began at virtual time t is due once the page's clock
// reaches anchor_wall + (t - anchor_virtual). The browser only shows a picture at its own
// frames, so a refresh is presented at the first frame at or after its due time; when the
// machine is behind, only the newest of the due refreshes is presented.
#pragma once

#include <cstdint>

namespace platform::host::web {

// When the page runs the machine on to each refresh, frame by browser frame.
class PagePacer {
 public:
  // Beyond this the page has not been running (a hidden tab gets no frames, a capture
  // holds the machine): the machine does not race to catch up, it goes on from now.
  static constexpr double kMaxLagMs = 250;

  void anchor(int64_t virtual_ps, double wall_ms) {
    anchor_virtual_ps_ = virtual_ps;
    anchor_wall_ms_ = wall_ms;
  }

  double due_ms(int64_t virtual_ps) const {
    return anchor_wall_ms_ + static_cast<double>(virtual_ps - anchor_virtual_ps_) / 1e9 / speed_;
  }

  // Virtual seconds per page second from (virtual_ps, wall_ms) on.
  void set_speed(double speed, int64_t virtual_ps, double wall_ms) {
    anchor(virtual_ps, wall_ms);
    speed_ = speed;
  }

  bool is_due(int64_t virtual_ps, double wall_ms) const { return due_ms(virtual_ps) <= wall_ms; }

  // Re-anchors when the clock has run too far ahead of the machine; true if it did.
  bool drop_lag(int64_t virtual_ps, double wall_ms) {
    if (wall_ms - due_ms(virtual_ps) <= kMaxLagMs) return false;
    anchor(virtual_ps, wall_ms);
    return true;
  }

 private:
  int64_t anchor_virtual_ps_ = 0;
  double anchor_wall_ms_ = 0;
  double speed_ = 1;
};

}  // namespace platform::host::web
