// The run-time start-up of a program: the command line, the window, then the run.
#include "platform/host/start.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/cli/options.hpp"
#include "platform/host/inside/inside_run.hpp"
#include "platform/host/record/record_error.hpp"
#include "platform/host/record/screenshot.hpp"
#include "platform/host/run/run.hpp"
#include "platform/host/run/signals.hpp"
#include "platform/host/window/window.hpp"
#include "platform/host/window/window_module.hpp"

namespace platform::host {

// Status 2 means a command line that could not be used; 1 means that writing the help or version
// text, the screenshot directory or the window failed; otherwise the run's own status is returned.
int start(const Program& program, int argc, char** argv) {
  const auto say = [&](const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program.name, message.c_str());
  };
  CommandLine cl;
  try {
    cl = parse_command_line(std::vector<std::string>(argv + 1, argv + argc), program);
  } catch (const UsageError& e) {
    say(e.what());
    return 2;
  }
  if (cl.action != CommandLine::Action::run) {
    const bool help = cl.action == CommandLine::Action::help;
    std::fputs((help ? help_text(program) : version_text(program)).c_str(), stdout);
    // stdout is buffered, so a full disk may show only at the flush; ferror also catches a write
    // that failed before it.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    say(std::string("cannot write the ") + (help ? "help" : "version") + ": " +
        std::strerror(errno));
    return 1;
  }

  // Told now rather than at the first F12, minutes into the show.
  if (cl.options.shots) {
    try {
      check_screenshot_dir(*cl.options.shots);
    } catch (const RecordError& e) {
      say(e.what());
      return 1;
    }
  }
  // Set before the window opens, so that Ctrl-C during a slow opening is noted instead of killing
  // the process.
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
  setup.program = program.entry;
  for (size_t i = 0; i < program.area_count; ++i) {
    const ScreenArea& a = program.areas[i];
    setup.areas.push_back({a.name, a.first_row, a.last_row, a.first_column, a.last_column});
  }
  // Borrowed: `window` keeps the ownership and outlives both calls below. It is null in a headless
  // run.
  setup.display = window.get();
  setup.report = say;
  setup.progress_out = stderr;
  // With stderr sent to a log or a pipe, progress is switched off.
  setup.progress_enabled = isatty(STDERR_FILENO) == 1;
  // Inspecting needs a window, so a headless run with `inspect` set goes to run() instead.
  return cl.options.inspect && window ? run_inspect(cl.options, setup) : run(cl.options, setup);
}

}  // namespace platform::host
