// run/: a run of the emulated program. What it is given (display.hpp), the run itself
// (here), the steps every run takes at a refresh (run_steps.hpp), the window's pacing
// (pacer.hpp), the signals that stop it (signals.hpp) and a headless recording's
// progress line (progress.hpp).
//
// One run of the emulated program: the machine, its refresh sink, the scripted keys,
// the recording, the pacing of a window, and how it all ends. The inside view's run
// (inside_run.hpp) takes the same steps at each refresh.
#pragma once

#include "platform/host/cli/options.hpp"
#include "platform/host/run/display.hpp"

namespace platform::host {

// Sets up a machine (powered on in text mode), installs it for the seam, runs the
// program to its end, a stop (--refreshes, closed window, SIGINT, SIGTERM) or a
// failure, and finishes the recording. Returns the exit status. --inspect is
// run_inspect's.
int run(const Options& options, const RunSetup& setup);

}  // namespace platform::host
