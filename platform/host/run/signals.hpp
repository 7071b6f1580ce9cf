// SIGINT, SIGTERM and SIGHUP end a run cleanly. The handlers only note the signal; the run looks
// at it between refreshes (and a pacing sleep wakes up for it), stops the emulated
// program there and finishes the recording.
#pragma once

namespace platform::host {

// Installs the handlers (without SA_RESTART, so that a sleep returns at once) and
// ignores SIGPIPE, so that a recorder whose ffmpeg died sees EPIPE instead of dying.
void install_stop_signals();

// The signal that asked the run to stop, or 0.
int pending_stop_signal();
void clear_stop_signal();

// The exit status for a stop by `signal`: 128 + its number (129, 130, 143).
inline int status_for_signal(int signal) {
  return 128 + signal;
}

}  // namespace platform::host
