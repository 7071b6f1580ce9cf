// tav --inspect: the program runs in the window as usual, with the inside view around
// its picture (inside_view.hpp) and the view's controls (inside_controller.hpp): the
// window's keys, pointer and clicks go to the controller, and the run paces, holds and
// starts the machine again as it says.
#pragma once

#include "platform/host/cli/options.hpp"
#include "platform/host/run/display.hpp"

namespace platform::host {

// The run of `setup.program` in `setup.display` with the view; the exit status as run()
// (run.hpp) gives it.
int run_inspect(const Options& options, const RunSetup& setup);

}  // namespace platform::host
