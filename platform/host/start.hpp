// The process entry of a program run on the emulated PC, natively: every program's
// main() is one call of start() with the program's own description.
#pragma once

#include "platform/seam/program.hpp"

namespace platform::host {

// Reads the command line, opens the window unless the run is headless, runs the
// program and returns the exit status.
int start(const Program& program, int argc, char** argv);

}  // namespace platform::host
