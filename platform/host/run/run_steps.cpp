/*
 * Steps that share one way of ending a run: throwing pc::StopRun with the exit status, which
 * unwinds through the emulated program to whoever started it. A stop signal gives the status
 * derived from it, a closed window gives 0. The scripted key either goes to the machine's own
 * schedule at construction or waits here for its time.
 */
#include "platform/host/run/run_steps.hpp"

#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/host/record/record_error.hpp"
#include "platform/host/record/screenshot.hpp"
#include "platform/host/run/pacer.hpp"
#include "platform/host/run/signals.hpp"
#include "platform/pc/machine.hpp"

namespace platform::host {

std::string interrupted_message(int status, uint64_t refreshes) {
  // Stays for a status that matches none of the three signals.
  std::string name = "a signal";
  for (int s : {SIGHUP, SIGINT, SIGTERM})
    if (status == status_for_signal(s)) name = std::string("SIG") + sigabbrev_np(s);
  return "interrupted by " + name + " after " + std::to_string(refreshes) + " refreshes";
}

void stop_if_signalled() {
  if (const int sig = pending_stop_signal()) throw pc::StopRun{status_for_signal(sig)};
}

void sleep_or_stop(int64_t deadline_ns) {
  // sleep_until() returns false only on seeing a stop signal pending, so there is one to take the
  // status from.
  if (!sleep_until(deadline_ns)) throw pc::StopRun{status_for_signal(pending_stop_signal())};
}

ScriptedKey::ScriptedKey(const Options& options, pc::Machine& machine) : key_(options.key) {
  const auto key_at = options.effective_key_at();
  if (!key_at) return;
  if (key_at->refresh) machine.schedule_key(*key_at->refresh, key_);
  time_ps_ = key_at->time_ps;
  // Stays false for a key given by refresh alone, which keeps give_when_due() from reading an
  // empty time.
  pending_ = time_ps_.has_value();
}

void ScriptedKey::give_when_due(pc::Machine& machine) {
  if (!pending_ || machine.now_ps() < *time_ps_) return;
  machine.push_key(key_);
  pending_ = false;
}

Display::Events look_at_window(Display& display, const pc::Refresh& shown, const Options& options,
                               const Report& report) {
  Display::Events events;
  display.poll(events);
  // Checked before the screenshot: F12 in the same batch as a close writes nothing.
  if (events.closed) throw pc::StopRun{0};
  if (events.screenshot) {
    try {
      const std::string path =
          write_screenshot(options.shots.value_or(""), shown, std::time(nullptr));
      if (report) report("wrote " + path);
    } catch (const RecordError& e) {
      if (report) report(e.what());
    }
  }
  return events;
}

}  // namespace platform::host
