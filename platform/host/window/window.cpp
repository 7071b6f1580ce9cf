#include "platform/host/window/window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/inside/inside_view.hpp"
#include "platform/host/keys/keys.hpp"
#include "platform/host/look/layout.hpp"
#include "platform/host/run/pacer.hpp"

namespace platform::host {

// The keyboard mapping takes HID usage ids; SDL's scan codes are those ids.
static_assert(SDL_SCANCODE_A == hid::a && SDL_SCANCODE_Z == hid::z &&
              SDL_SCANCODE_ESCAPE == hid::escape && SDL_SCANCODE_RETURN == hid::enter &&
              SDL_SCANCODE_F1 == hid::f1 && SDL_SCANCODE_KP_ENTER == hid::keypad_enter);

namespace {

// Under the sanitizers, Mesa's GL drivers deadlock against the sanitizer's unwinder and
// hang, even on SIGINT: a sanitizer build draws into the window's own surface.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Presenting that took longer than this waited for the display.
constexpr int64_t kWaitedNs = 1'000'000;

// A GL driver that draws with the processor (Mesa's llvmpipe, softpipe, swrast, as on a
// virtual X server) spends many times more of it per picture than a plain copy into the
// window's own surface does.
bool gl_draws_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  const std::string name = info.name;
  if (name.rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  const unsigned char* text = get_string(kGlRenderer);
  if (text == nullptr) return false;
  const std::string renderer_name = reinterpret_cast<const char*>(text);
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (renderer_name.find(soft) != std::string::npos) return true;
  return false;
}

// A machine without a DRM render node has no graphics card to accelerate anything:
// asking for a GL renderer there only loads a software rasterizer (tens of megabytes)
// to find out. A renderer the user names in SDL_RENDER_DRIVER is still tried.
bool may_have_gpu() {
  if (const char* d = std::getenv("SDL_RENDER_DRIVER"); d != nullptr && *d != '\0') return true;
  DIR* dir = opendir("/dev/dri");
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* e = readdir(dir))
    if (std::string(e->d_name).rfind("renderD", 0) == 0) found = true;
  closedir(dir);
  return found;
}

bool is_xrgb(const SDL_Surface* surface) {
  return surface != nullptr && (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                                surface->format->format == SDL_PIXELFORMAT_ARGB8888);
}

bool set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// The SDL video drivers that can show a window here, in SDL's own order of preference,
// each with the display it would open, in words. Left to itself, SDL falls back on
// drivers that show nothing at all (offscreen) when it finds no display, and its Wayland
// probe complains on stderr where there is no compositor. A driver named in
// SDL_VIDEODRIVER is the user's choice and stands.
struct VideoDriver {
  std::string name;
  std::string display;
};
std::vector<VideoDriver> video_drivers() {
  if (set("SDL_VIDEODRIVER"))
    return {{std::getenv("SDL_VIDEODRIVER"), "the SDL_VIDEODRIVER display"}};
  std::vector<VideoDriver> list;
  if (set("DISPLAY")) list.push_back({"x11", std::string("X display ") + std::getenv("DISPLAY")});
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (set("WAYLAND_DISPLAY"))
    list.push_back({"wayland", std::string("Wayland display ") + std::getenv("WAYLAND_DISPLAY")});
  else if (runtime != nullptr && access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0)
    list.push_back({"wayland", "Wayland display wayland-0"});
  if (access("/dev/dri", F_OK) == 0) list.push_back({"kmsdrm", "the console (/dev/dri)"});
  return list;
}

// Whether the window is on an X display without a window manager: one that runs marks
// the root window with _NET_SUPPORTING_WM_CHECK. Only a window manager carries out SDL's
// request for full screen; without one, SDL takes the window for full screen while the
// X server keeps its size, and the picture is clipped to it. Xlib is the one SDL has
// loaded already.
bool x11_without_window_manager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return false;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return false;
  const auto intern = reinterpret_cast<decltype(&XInternAtom)>(dlsym(xlib, "XInternAtom"));
  const auto root =
      reinterpret_cast<decltype(&XDefaultRootWindow)>(dlsym(xlib, "XDefaultRootWindow"));
  const auto property =
      reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(xlib, "XGetWindowProperty"));
  const auto release = reinterpret_cast<decltype(&XFree)>(dlsym(xlib, "XFree"));
  bool none = false;
  if (intern != nullptr && root != nullptr && property != nullptr && release != nullptr) {
    ::Display* display = info.info.x11.display;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
    none = check == None || (property(display, root(display), check, 0, 1, False, AnyPropertyType,
                                      &type, &format, &count, &after, &data) == Success &&
                             count == 0);
    if (data != nullptr) release(data);
  }
  dlclose(xlib);
  return none;
}

std::string sdl_error() {
  const char* e = SDL_GetError();
  return e != nullptr && *e != '\0' ? e : "unknown error";
}

}  // namespace

Window::Window(const Options& options) : look_(options.look) {
  // tav handles its stop signals itself, to finish a recording first.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  const std::vector<VideoDriver> drivers = video_drivers();
  std::string names, displays;
  for (const VideoDriver& d : drivers) {
    names += (names.empty() ? "" : ",") + d.name;
    displays += (displays.empty() ? "" : " or ") + d.display;
  }
  if (drivers.empty())
    throw WindowError(
        "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); use "
        "--headless to run without a window");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, names.c_str());
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    throw WindowError("no display to open a window on (" + displays + " could not be opened: " +
                      sdl_error() + "); use --headless to run without a window");

  SDL_Rect usable{};
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  // The inside view is drawn at whole pixels: once its size unless asked for more.
  const int width = options.inspect ? kViewWidth : 320,
            height = options.inspect ? kViewHeight : 240;
  int scale = options.inspect ? 1 : known ? default_window_scale(usable.w, usable.h) : 2;
  if (options.scale) {
    // A window larger than the screen would show only part of the picture, in either view.
    if (known && (width * *options.scale > usable.w || height * *options.scale > usable.h))
      std::fprintf(stderr, "tav: --scale %d (%dx%d) is larger than the screen's %dx%d; using %d\n",
                   *options.scale, width * *options.scale, height * *options.scale, usable.w,
                   usable.h, scale);
    else
      scale = *options.scale;
  }
  // Full screen comes after the window is made: without a window manager it is made by
  // resizing the window, as Alt+Enter does.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width * scale, height * scale, flags);
  if (window_ == nullptr) {
    const std::string why = sdl_error();
    SDL_Quit();
    throw WindowError("cannot open a window (" + why + "); use --headless to run without one");
  }
  // A graphics card scales the picture for nothing. Without one, the picture goes
  // straight into the window's own surface, which the X server copies from shared
  // memory: a software GL, or SDL's software renderer with its general blitter, would
  // each cost several times more of the processor for the same nearest-neighbour copy.
  if (may_have_gpu() && !kSanitized)
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ != nullptr && gl_draws_in_software(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (renderer_ == nullptr) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (is_xrgb(SDL_GetWindowSurface(window_)))
      direct_ = true;
    else
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr && !direct_) {
    const std::string why = sdl_error();
    SDL_DestroyWindow(window_);
    SDL_Quit();
    throw WindowError("cannot draw in a window (" + why + "); use --headless to run without one");
  }
  if (direct_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }
  if (options.fullscreen) toggle_fullscreen();
  read_display_rate();
}

Window::~Window() {
  if (canvas_texture_ != nullptr) SDL_DestroyTexture(canvas_texture_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool Window::show(const pc::Refresh& r) {
  if (direct_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!is_xrgb(surface)) return false;
    const bool same = !redraw_ && surface == shown_surface_ && surface->w == shown_width_ &&
                      surface->h == shown_height_;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const auto spans = draw_letterboxed(
        r, same ? &shown_ : nullptr, static_cast<uint32_t*>(surface->pixels), surface->pitch,
        surface->w, surface->h, look_for(r, letterbox_4x3(surface->w, surface->h)));
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    shown_ = r;
    shown_surface_ = surface;
    shown_width_ = surface->w;
    shown_height_ = surface->h;
    redraw_ = false;
    std::vector<SDL_Rect> rects;
    for (const RowSpan& s : spans) rects.push_back({0, s.first, surface->w, s.last - s.first});
    // Rows that did not change are on the screen already.
    if (!rects.empty())
      SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    return false;
  }
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const Rect box = letterbox_4x3(w, h);
  // The look is drawn at the box's own size, sharp pixels at the picture's.
  VgaLook* look = look_for(r, box);
  const int texture_width = look ? box.w : r.width, texture_height = look ? box.h : r.height;
  const bool resized =
      texture_ == nullptr || texture_width != texture_width_ || texture_height != texture_height_;
  const bool same = !redraw_ && !resized;
  if (resized) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    // In the window's own format a software renderer copies without converting; 32-bit
    // XRGB is what nearly every display has, and what the pixels are written as.
    const Uint32 format = SDL_GetWindowPixelFormat(window_);
    texture_xrgb_ = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    const Uint32 texture_format = texture_xrgb_ ? format
                                  : look        ? Uint32{SDL_PIXELFORMAT_RGB888}
                                                : Uint32{SDL_PIXELFORMAT_RGB24};
    texture_ = SDL_CreateTexture(renderer_, texture_format, SDL_TEXTUREACCESS_STREAMING,
                                 texture_width, texture_height);
    if (texture_ == nullptr) return false;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    texture_width_ = texture_width;
    texture_height_ = texture_height;
  }
  if (look) {
    // Drawn aside, so that only the rows of changed pixel rows are drawn and sent.
    look_pixels_.resize(static_cast<size_t>(box.w) * static_cast<size_t>(box.h));
    for (const RowSpan& s : look->draw(r, same ? &shown_ : nullptr, kXrgb8888, look_pixels_.data(),
                                       box.w * 4, box.w, box.h)) {
      const SDL_Rect rows{0, s.first, box.w, s.last - s.first};
      SDL_UpdateTexture(texture_, &rows, &look_pixels_[static_cast<size_t>(s.first) * box.w],
                        box.w * 4);
    }
    shown_ = r;
    redraw_ = false;
  } else if (texture_xrgb_) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < r.height; ++y) {
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
        const uint8_t* in = r.pixel(0, y);
        for (int x = 0; x < r.width; ++x, in += 3)
          out[x] = 0xFF000000u | Uint32{in[0]} << 16 | Uint32{in[1]} << 8 | in[2];
      }
      SDL_UnlockTexture(texture_);
    }
  } else {
    SDL_UpdateTexture(texture_, nullptr, r.rgb.data(), r.width * 3);
  }
  const SDL_Rect dst{box.x, box.y, box.w, box.h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  const int64_t before = monotonic_ns();
  SDL_RenderPresent(renderer_);
  return vsync_ && monotonic_ns() - before > kWaitedNs;
}

void Window::show_canvas(const Canvas& c) {
  canvas_shown_ = true;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (direct_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!is_xrgb(surface)) return;
    const bool whole = redraw_ || surface != shown_surface_ || surface->w != shown_width_ ||
                       surface->h != shown_height_;
    canvas_at_ = place_canvas(c.width, c.height, surface->w, surface->h);
    pixels_per_point_ = w > 0 ? static_cast<double>(surface->w) / w : 1;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* pixels = static_cast<uint32_t*>(surface->pixels);
    std::vector<SDL_Rect> rects;
    if (whole) {
      SDL_FillRect(surface, nullptr, 0);
      draw_canvas_rect(c, {0, 0, c.width, c.height}, canvas_at_, pixels, surface->pitch, surface->w,
                       surface->h);
    } else {
      for (const Rect& r : c.changed) {
        // The X server refuses an update that reaches outside the window.
        const Rect o = clipped(canvas_at_.out(r), surface->w, surface->h);
        if (o.w == 0 || o.h == 0) continue;
        draw_canvas_rect(c, r, canvas_at_, pixels, surface->pitch, surface->w, surface->h);
        rects.push_back({o.x, o.y, o.w, o.h});
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    shown_surface_ = surface;
    shown_width_ = surface->w;
    shown_height_ = surface->h;
    redraw_ = false;
    if (whole)
      SDL_UpdateWindowSurface(window_);
    else if (!rects.empty())
      SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    return;
  }
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  canvas_at_ = place_canvas(c.width, c.height, ow, oh);
  pixels_per_point_ = w > 0 ? static_cast<double>(ow) / w : 1;
  const bool whole = canvas_texture_ == nullptr || redraw_;
  if (canvas_texture_ == nullptr) {
    canvas_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, c.width, c.height);
    if (canvas_texture_ == nullptr) return;
    SDL_SetTextureScaleMode(canvas_texture_, SDL_ScaleModeNearest);
  }
  const auto send = [&](const Rect& r) {
    const SDL_Rect area{r.x, r.y, r.w, r.h};
    SDL_UpdateTexture(canvas_texture_, &area,
                      c.pixels.data() + static_cast<size_t>(r.y) * static_cast<size_t>(c.width) +
                          static_cast<size_t>(r.x),
                      c.width * 4);
  };
  if (whole) {
    send({0, 0, c.width, c.height});
  } else {
    for (const Rect& r : c.changed) send(r);
  }
  redraw_ = false;
  const Rect o = canvas_at_.out({0, 0, c.width, c.height});
  const SDL_Rect dst{o.x, o.y, o.w, o.h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, canvas_texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

void Window::poll(Events& events) {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT:
        events.closed = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) events.closed = true;
        // The server may have lost what the window showed, or the surface is new.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
          redraw_ = true;
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_MOVED)
          read_display_rate();
        break;
      case SDL_KEYDOWN: {
        const SDL_Scancode sc = e.key.keysym.scancode;
        const Uint16 mod = e.key.keysym.mod;
        // F11 and Alt+Enter belong to the host: they never reach the emulated keyboard.
        if (sc == SDL_SCANCODE_F11) {
          if (e.key.repeat != 0) break;
          if (canvas_shown_) {
            if (!told_no_look_)
              std::fprintf(stderr,
                           "tav: F11 switches the look of the plain window; the inside view "
                           "shows the pixels as they are\n");
            told_no_look_ = true;
            break;
          }
          look_ = look_ == Look::vga ? Look::sharp : Look::vga;
          redraw_ = true;
          break;
        }
        if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
          if (e.key.repeat == 0) toggle_fullscreen();
          break;
        }
        // F12, with or without modifiers, is the host's screenshot key.
        if (sc == SDL_SCANCODE_F12) {
          if (e.key.repeat == 0) events.screenshot = true;
          break;
        }
        Modifiers m;
        m.shift = (mod & KMOD_SHIFT) != 0;
        m.ctrl = (mod & KMOD_CTRL) != 0;
        m.alt = (mod & KMOD_ALT) != 0;
        m.caps_lock = (mod & KMOD_CAPS) != 0;
        m.num_lock = (mod & KMOD_NUM) != 0;
        const auto word = bios_key_word(sc, m);
        if (word) events.keys.push_back(*word);
        events.presses.push_back({sc, word.value_or(0)});
        break;
      }
      case SDL_MOUSEMOTION:
        events.pointer_x = canvas_at_.canvas_x(static_cast<int>(e.motion.x * pixels_per_point_));
        events.pointer_y = canvas_at_.canvas_y(static_cast<int>(e.motion.y * pixels_per_point_));
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT)
          events.clicks.emplace_back(
              canvas_at_.canvas_x(static_cast<int>(e.button.x * pixels_per_point_)),
              canvas_at_.canvas_y(static_cast<int>(e.button.y * pixels_per_point_)));
        break;
      case SDL_MOUSEWHEEL:
        events.wheel += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        break;
      default:
        break;
    }
  }
  events.held = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
}

bool Window::set_vsync(bool on) {
  // The window's own surface is shown when the X server gets to it: no sync to wait for.
  vsync_ = !direct_ && SDL_RenderSetVSync(renderer_, on ? 1 : 0) == 0 && on;
  return vsync_;
}

VgaLook* Window::look_for(const pc::Refresh& r, const Rect& box) {
  if (look_ != Look::vga) return nullptr;
  if (VgaLook::fits(r, box.w, box.h)) return &vga_look_;
  if (!told_sharp_ && r.width > 0 && r.height > 0)
    std::fprintf(stderr,
                 "tav: the vga look needs at least %dx%d for a %dx%d picture; this window shows "
                 "it sharp\n",
                 VgaLook::kMinScale * r.width, VgaLook::kMinScale * r.height, r.width, r.height);
  told_sharp_ = told_sharp_ || (r.width > 0 && r.height > 0);
  return nullptr;
}

void Window::toggle_fullscreen() {
  if (resized_full_ || x11_without_window_manager(window_)) {
    int* b = before_full_;
    if (!resized_full_) {
      SDL_Rect screen{};
      if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) return;
      SDL_GetWindowPosition(window_, &b[0], &b[1]);
      SDL_GetWindowSize(window_, &b[2], &b[3]);
      SDL_SetWindowPosition(window_, screen.x, screen.y);
      SDL_SetWindowSize(window_, screen.w, screen.h);
    } else {
      SDL_SetWindowSize(window_, b[2], b[3]);
      SDL_SetWindowPosition(window_, b[0], b[1]);
    }
    resized_full_ = !resized_full_;
    SDL_ShowCursor(resized_full_ ? SDL_DISABLE : SDL_ENABLE);
    redraw_ = true;
    return;
  }
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}

void Window::read_display_rate() {
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  display_hz_ = index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0;
}

}  // namespace platform::host
