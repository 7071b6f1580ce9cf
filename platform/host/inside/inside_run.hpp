// tav --inspect: the program runs in the window as usual, with the inside view around
// its picture (inside_view.hpp), and the view's controls:
//
//   Pause, Space   pause and resume
//   Right          one refresh forward (paused)
//   Down           one frame forward: to the next refresh shown from another start
//                  address, i.e. the next half a double-buffered program shows
//   Left, PgUp     one refresh back, one second back
//   -, +           a quarter, once or four times the emulated speed
//   other keys     the emulated keyboard's, as in the plain window
//   a click        names the plane, offset, palette index and colour of a pixel
//
// Going back runs the deterministic machine again from power-on to the refresh wanted,
// as fast as it goes and without showing anything, with every keystroke given so far
// entering the buffer at the refresh it entered before: the picture is the one a
// headless run with the same keys composes at that refresh.
#pragma once

#include "platform/host/cli/options.hpp"
#include "platform/host/run/run.hpp"

namespace platform::host {

// The run of `setup.program` in `setup.display` with the view; the exit status as run()
// gives it.
int run_inspect(const Options& options, const RunSetup& setup);

}  // namespace platform::host
