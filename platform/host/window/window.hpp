// window/: the SDL2 window (here), built as a module of its own (window_module.hpp)
// that the program finds and loads when a window opens (window_loader.cpp).
//
// The SDL2 window: the emulated monitor on the host's screen, and the host's keyboard.
#pragma once

#include <stdexcept>

#include "platform/host/cli/options.hpp"
#include "platform/host/look/layout.hpp"
#include "platform/host/look/look.hpp"
#include "platform/host/run/display.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform::host {

// No window could be opened; what() says why and points to --headless.
class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Window final : public Display {
 public:
  // Opens a window with the program's title centred on the screen: --scale times 320x240, or the largest whole
  // multiple that fits comfortably; resizable; full screen with --fullscreen.
  explicit Window(const Options& options);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool show(const pc::Refresh& refresh) override;
  void poll(Events& events) override;
  double refresh_hz() const override { return display_hz_; }
  bool set_vsync(bool on) override;
  void show_canvas(const Canvas& canvas) override;

 private:
  void toggle_fullscreen();
  void read_display_rate();
  // The look to draw `r` with in `box`, or null for sharp pixels.
  VgaLook* look_for(const pc::Refresh& r, const Rect& box);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  bool texture_xrgb_ = false;
  double display_hz_ = 0;
  bool vsync_ = false;
  bool direct_ = false;  // drawing into the window's surface, no renderer
  // What the surface shows, so that only changed rows are drawn and sent.
  pc::Refresh shown_;
  const void* shown_surface_ = nullptr;
  int shown_width_ = 0;
  int shown_height_ = 0;
  bool redraw_ = true;
  Look look_ = Look::sharp;  // F11 switches it
  VgaLook vga_look_;
  std::vector<uint32_t> look_pixels_;  // with a renderer, the look before it is sent
  bool told_sharp_ = false;            // that the window is too small for the look
  bool canvas_shown_ = false;          // the inside view, which has no look
  bool told_no_look_ = false;          // that F11 does nothing there
  // Full screen made by resizing the window, where no window manager would; the window's
  // place and size before it.
  bool resized_full_ = false;
  int before_full_[4] = {};
  // The inside view's canvas: where it lies in the window's pixels, and the ratio of
  // those to the window's points, in which the pointer comes.
  SDL_Texture* canvas_texture_ = nullptr;
  Placement canvas_at_;
  double pixels_per_point_ = 1;
};

}  // namespace platform::host
