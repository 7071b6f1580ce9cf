/*
 * Maps virtual picoseconds to wall-clock nanoseconds along a straight line through an anchor, and
 * sleeps until such an instant. due() plans a refresh before it is shown, and synced() can then
 * replace the plan with the instant it really appeared. Both record the pair they settled on,
 * which set_stretch() needs as its next anchor.
 */
#include "platform/host/run/pacer.hpp"

#include <cerrno>
#include <cmath>
#include <ctime>

#include "platform/host/run/signals.hpp"

namespace platform::host {

void WindowPacer::anchor(int64_t virtual_ps, int64_t wall_ns) {
  anchored_ = true;
  anchor_virtual_ps_ = virtual_ps;
  anchor_wall_ns_ = wall_ns;
}

int64_t WindowPacer::wall_of(int64_t virtual_ps) const {
  const double since_ns = static_cast<double>(virtual_ps - anchor_virtual_ps_) / 1000.0 * stretch_;
  return anchor_wall_ns_ + static_cast<int64_t>(std::llround(since_ns));
}

void WindowPacer::set_stretch(double stretch) {
  if (stretch == stretch_) return;
  // The slope may change only at the last planned refresh; from an older anchor, the new stretch
  // would also rescale time already played.
  if (anchored_) anchor(last_virtual_ps_, last_due_ns_);
  stretch_ = stretch;
}

int64_t WindowPacer::due(int64_t virtual_ps, int64_t now_ns) {
  if (!anchored_) anchor(virtual_ps, now_ns);
  int64_t at = wall_of(virtual_ps);
  // With 8 ms of slack, a refresh 5 ms late keeps its past instant and the schedule holds; one 9
  // ms late re-anchors.
  if (now_ns - at > kSlackNs) {
    anchor(virtual_ps, now_ns);
    at = now_ns;
  }
  last_virtual_ps_ = virtual_ps;
  last_due_ns_ = at;
  return at;
}

void WindowPacer::synced(int64_t virtual_ps, int64_t at_ns) {
  anchor(virtual_ps, at_ns);
  last_virtual_ps_ = virtual_ps;
  last_due_ns_ = at_ns;
}

int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool sleep_until(int64_t deadline_ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline_ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000);
  for (;;) {
    if (pending_stop_signal() != 0) return false;
    // The deadline is absolute, so sleeping again after EINTR does not lengthen the wait.
    const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    if (rc == 0) return true;
    if (rc != EINTR) return true;
  }
}

bool display_can_lock(double display_hz, double emulated_hz) {
  if (display_hz <= 0 || emulated_hz <= 0) return false;
  return std::fabs(display_hz - emulated_hz) <= 0.01 * emulated_hz;
}

}  // namespace platform::host
