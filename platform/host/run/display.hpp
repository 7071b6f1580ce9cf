// What a run is given: the program, the window if there is one (the SDL window is one;
// a run without one is headless), and where its messages go.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/look/layout.hpp"
#include "platform/pc/refresh.hpp"

namespace platform::host {

// What a run needs of a window.
class Display {
 public:
  virtual ~Display() = default;

  // Puts the refresh on the screen. True when presenting waited for the display's
  // vertical sync, i.e. the picture went out on a sync that is just now.
  virtual bool show(const pc::Refresh& refresh) = 0;

  // A key as the host's keyboard gave it.
  struct Press {
    int usage = 0;      // HID usage id: where the key is on the keyboard
    uint16_t word = 0;  // the BIOS word it makes, 0 for none (Pause, a modifier alone)
  };
  struct Events {
    std::vector<uint16_t> keys;  // BIOS words, in the order typed
    // Every key pressed, in order, words or not. The Pause key is here only.
    std::vector<Press> presses;
    // The pointer over a canvas (show_canvas), in its pixels: where it is now, where it
    // was clicked; -1 when unknown.
    int pointer_x = -1, pointer_y = -1;
    std::vector<std::pair<int, int>> clicks;
    int wheel = 0;      // notches the wheel turned, away from the user positive
    bool held = false;  // the pointer's button is down
    bool closed = false;
    bool screenshot = false;  // F12: a PNG of the refresh on screen
  };
  // What the host sent since the last call.
  virtual void poll(Events& events) = 0;

  // A picture of the host's own instead of a refresh (the inside view), shown whole the
  // first time and after the window lost its contents, then only in the rectangles
  // `canvas.changed` lists. A display that cannot shows nothing.
  virtual void show_canvas(const Canvas& canvas) { (void)canvas; }

  // The display's refresh rate, 0 when it is not known.
  virtual double refresh_hz() const = 0;
  // Lets presenting wait for the vertical sync, or not. Returns whether it now waits.
  virtual bool set_vsync(bool on) = 0;
};

struct RunSetup {
  std::function<void()> program;  // the emulated program: its entry
  Display* display = nullptr;     // none: headless
  // One message line, without "tav: ".
  std::function<void(const std::string&)> report;
  std::FILE* progress_out = stderr;
  bool progress_enabled = false;  // stderr is a terminal
  // How the program divides its virtual screen, for --inspect.
  std::vector<NamedArea> areas;
};

}  // namespace platform::host
