// The run-time start-up: the process entry of tav. It reads the command line, opens
// the window unless the run is headless, and hands the emulated machine to tav::main.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "intro/facts.hpp"
#include "intro/tav.hpp"
#include "platform/host/cli/options.hpp"
#include "platform/host/inside/inside_run.hpp"
#include "platform/host/run/run.hpp"
#include "platform/host/run/signals.hpp"
#include "platform/host/window/window.hpp"
#include "platform/host/window/window_module.hpp"

namespace {

void say(const std::string& message) {
  std::fprintf(stderr, "tav: %s\n", message.c_str());
}

}  // namespace

// The status is 2 for a command line error, 1 when the help or version text cannot be written or
// the window cannot open, and otherwise whatever the run returns. Parsing comes first, so a bad
// command line opens no window and installs no signal handling.
int main(int argc, char** argv) {
  using namespace platform::host;
  CommandLine cl;
  try {
    cl = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    say(e.what());
    return 2;
  }
  if (cl.action != CommandLine::Action::run) {
    const bool help = cl.action == CommandLine::Action::help;
    std::fputs((help ? help_text() : version_text()).c_str(), stdout);
    // stdout may hold the text in its buffer, so a full disk can show up only at the flush;
    // without this check lost output would end with status 0.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    say(std::string("cannot write the ") + (help ? "help" : "version") + ": " +
        std::strerror(errno));
    return 1;
  }

  install_stop_signals();
  std::unique_ptr<Display> window;
  if (!cl.options.headless) {
    try {
      window = open_window(cl.options);
    } catch (const WindowError& e) {
      say(e.what());
      return 1;
    }
  }
  RunSetup setup;
  setup.program = [] { tav::main(); };
  for (const tav::ScreenArea& a : tav::kScreenAreas)
    setup.areas.push_back({a.name, a.first_row, a.last_row, a.first_column, a.last_column});
  // A plain pointer, null when headless; `window` keeps ownership and lives until main returns,
  // after the run has ended.
  setup.display = window.get();
  setup.report = say;
  setup.progress_out = stderr;
  setup.progress_enabled = isatty(STDERR_FILENO) == 1;
  // Without a window `inspect` has no effect and the ordinary run is made.
  return cl.options.inspect && window ? run_inspect(cl.options, setup) : run(cl.options, setup);
}
