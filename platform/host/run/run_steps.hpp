// The steps every run takes at a refresh, the plain run's and the inside view's alike:
// whether a stop signal ends it, the pacing sleeps, the key the command line scripts, and
// a look at the window (closed, F12).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/host/cli/options.hpp"
#include "platform/host/run/display.hpp"
#include "platform/pc/refresh.hpp"

namespace platform::pc {
class Machine;
}

namespace platform::host {

using Report = std::function<void(const std::string&)>;

// Ends the run (pc::StopRun) when a stop signal came.
void stop_if_signalled();

// How a run that a stop signal ended (`status`, 128 + the signal) says so, whichever
// window it had: "interrupted by SIGTERM after 12 refreshes".
std::string interrupted_message(int status, uint64_t refreshes);

// Sleeps until `deadline_ns` on the monotonic clock; a stop signal meanwhile ends the run.
void sleep_or_stop(int64_t deadline_ns);

// --key at --key-at: at a refresh, the machine schedules it itself; at a time, it
// enters the buffer at the first refresh composed at or after it.
class ScriptedKey {
 public:
  // Schedules the key on `machine`, a new one at each power-on.
  ScriptedKey(const Options& options, pc::Machine& machine);
  // At each refresh.
  void give_when_due(pc::Machine& machine);
  // A key time not reached yet.
  bool pending() const { return pending_; }

 private:
  uint16_t key_;
  std::optional<int64_t> time_ps_;
  bool pending_ = false;
};

// What the window sent since the last look. Closing it ends the run; F12 writes the
// refresh on screen, `shown`, into --shots and says so (a failure is only said: it is
// worth a message, not the end of the show).
Display::Events look_at_window(Display& display, const pc::Refresh& shown, const Options& options,
                               const Report& report);

}  // namespace platform::host
