// One run of the emulated program: the machine, its refresh sink, the scripted keys,
// the recording, the pacing of a window, and how it all ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/options.hpp"
#include "platform/pc/refresh.hpp"

namespace platform::host {

// What the run needs of a window. The SDL window of the tav program is one; a run
// without one is headless.
class Display {
 public:
  virtual ~Display() = default;

  // Puts the refresh on the screen. True when presenting waited for the display's
  // vertical sync, i.e. the picture went out on a sync that is just now.
  virtual bool show(const pc::Refresh& refresh) = 0;

  struct Events {
    std::vector<uint16_t> keys;  // BIOS words, in the order typed
    bool closed = false;
    bool screenshot = false;  // F12: a PNG of the refresh on screen
  };
  // What the host sent since the last call.
  virtual void poll(Events& events) = 0;

  // The display's refresh rate, 0 when it is not known.
  virtual double refresh_hz() const = 0;
  // Lets presenting wait for the vertical sync, or not. Returns whether it now waits.
  virtual bool set_vsync(bool on) = 0;
};

struct RunSetup {
  std::function<void()> program;  // the emulated program: tav::main
  Display* display = nullptr;     // none: headless
  // One message line, without "tav: ".
  std::function<void(const std::string&)> report;
  std::FILE* progress_out = stderr;
  bool progress_enabled = false;  // stderr is a terminal
};

// Sets up a machine (powered on in text mode), installs it for the seam, runs the
// program to its end, a stop (--refreshes, closed window, SIGINT, SIGTERM) or a
// failure, and finishes the recording. Returns the exit status.
int run(const Options& options, const RunSetup& setup);

}  // namespace platform::host
