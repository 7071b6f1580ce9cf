// The process entry of a program in the browser: every program's page calls run_page
// with the program's own description from its main().
#pragma once

#include "platform/seam/program.hpp"

namespace platform::host::web {

// Runs the program on the page, again from power-on each time it ends; never returns.
int run_page(const Program& program);

}  // namespace platform::host::web
