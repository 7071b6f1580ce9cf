// The window, on an X server of the test's own (Xvfb, 1280x720) so that nothing shows
// on the developer's screen and the screen's size is known. Keys go in through the
// server (xdotool), pictures come out of it (xwd).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <thread>

#include "intro/facts.hpp"
#include "platform/host/inside/inside_view.hpp"
#include "platform/host/look/look.hpp"
#include "platform/host/record/frame_directory.hpp"
#include "platform/host/record/png_writer.hpp"
#include "platform/pc/rom_font.hpp"
#include "tests/host/support.hpp"

// Last: Xlib's macros (None, Status, ...) would trip over the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace host_test {
namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 720;

// Just enough of a window manager for full screen: it maps and configures what clients
// ask for, and honours _NET_WM_STATE_FULLSCREEN requests by covering the screen.
class TinyWindowManager {
 public:
  explicit TinyWindowManager(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    if (dpy_ == nullptr) throw std::runtime_error("cannot open " + display);
    const Window root = DefaultRootWindow(dpy_);
    XSelectInput(dpy_, root, SubstructureRedirectMask | SubstructureNotifyMask);
    net_wm_state_ = XInternAtom(dpy_, "_NET_WM_STATE", False);
    fullscreen_ = XInternAtom(dpy_, "_NET_WM_STATE_FULLSCREEN", False);
    // Announce ourselves the way clients look for a window manager.
    const Window check = XCreateSimpleWindow(dpy_, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(dpy_, root, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(dpy_, check, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    XChangeProperty(dpy_, check, XInternAtom(dpy_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("tiny"), 4);
    const Atom supported[] = {net_wm_state_, fullscreen_};
    XChangeProperty(dpy_, root, XInternAtom(dpy_, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(supported), 2);
    XSync(dpy_, False);
    thread_ = std::thread([this] { loop(); });
  }
  ~TinyWindowManager() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(dpy_);
  }
  int fullscreen_requests() const { return requests_; }

 private:
  void loop() {
    while (!stop_) {
      while (XPending(dpy_) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        handle(e);
      }
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, 20);
    }
  }

  void handle(XEvent& e) {
    if (e.type == MapRequest) {
      XMapWindow(dpy_, e.xmaprequest.window);
    } else if (e.type == ConfigureRequest) {
      const XConfigureRequestEvent& r = e.xconfigurerequest;
      XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
      XConfigureWindow(dpy_, r.window, static_cast<unsigned>(r.value_mask), &c);
    } else if (e.type == ClientMessage && e.xclient.message_type == net_wm_state_ &&
               (static_cast<Atom>(e.xclient.data.l[1]) == fullscreen_ ||
                static_cast<Atom>(e.xclient.data.l[2]) == fullscreen_)) {
      ++requests_;
      const long action = e.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
      const Window w = e.xclient.window;
      const bool on = action == 1 || (action == 2 && !full_);
      if (on && !full_) {
        XWindowAttributes a;
        XGetWindowAttributes(dpy_, w, &a);
        saved_ = {a.x, a.y, a.width, a.height};
        XMoveResizeWindow(dpy_, w, 0, 0, kScreenWidth, kScreenHeight);
        XChangeProperty(dpy_, w, net_wm_state_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&fullscreen_), 1);
      } else if (!on && full_) {
        XMoveResizeWindow(dpy_, w, saved_[0], saved_[1], static_cast<unsigned>(saved_[2]),
                          static_cast<unsigned>(saved_[3]));
        XChangeProperty(dpy_, w, net_wm_state_, XA_ATOM, 32, PropModeReplace, nullptr, 0);
      }
      full_ = on;
    }
    XFlush(dpy_);
  }

  Display* dpy_;
  Atom net_wm_state_, fullscreen_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  bool full_ = false;
  std::array<int, 4> saved_{};
};

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<XServer>(screen_width_, screen_height_);
    wm_ = std::make_unique<TinyWindowManager>(server_->display());
  }
  void TearDown() override {
    wm_.reset();
    server_.reset();
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> env() const {
    return {{"DISPLAY", server_->display()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"SDL_VIDEODRIVER", std::nullopt}};
  }

  Result x_tool(const std::vector<std::string>& argv) {
    ProcessLaunch launch;
    launch.argv = argv;
    launch.env = env();
    return run(launch, 30);
  }

  // The id of the window titled "TAV", once it is there.
  std::string find_window() {
    std::string id;
    wait_until(
        [&] {
          const Result r = x_tool({"xdotool", "search", "--name", "^TAV$"});
          const auto ls = lines(r.out);
          if (r.status == 0 && !ls.empty()) id = ls[0];
          return !id.empty();
        },
        30);
    return id;
  }

  struct Geometry {
    int x = -1, y = -1, w = -1, h = -1;
  };
  Geometry geometry(const std::string& window) {
    Geometry g;
    const Result r = x_tool({"xdotool", "getwindowgeometry", window});
    for (const std::string& line : lines(r.out)) {
      std::sscanf(line.c_str(), "  Position: %d,%d", &g.x, &g.y);
      std::sscanf(line.c_str(), "  Geometry: %dx%d", &g.w, &g.h);
    }
    return g;
  }

  // The whole screen, through xwd and a PNG file (left in `dir` for a look when a check
  // fails).
  Image screenshot(const TempDir& dir) {
    Image shot;
    const Result xwd =
        x_tool({"xwd", "-root", "-silent", "-display", server_->display(), "-out", dir / "s.xwd"});
    if (xwd.status != 0) return shot;
    const Result conv = x_tool(
        {"ffmpeg", "-v", "error", "-y", "-i", dir / "s.xwd", "-pix_fmt", "rgb24", dir / "s.png"});
    std::string error;
    if (conv.status != 0 || !read_png(dir / "s.png", shot, error) || shot.width != screen_width_ ||
        shot.height != screen_height_)
      return Image{};
    return shot;
  }

  // Asks the window to close, as a window manager's close button does.
  void close_window(const std::string& window) {
    Display* dpy = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(dpy, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = std::stoul(window);
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(dpy);
  }

  Process start_tav(const std::vector<std::string>& args) {
    ProcessLaunch launch;
    launch.argv = {tav()};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = env();
    return Process(launch);
  }

  int screen_width_ = kScreenWidth, screen_height_ = kScreenHeight;
  std::unique_ptr<XServer> server_;
  std::unique_ptr<TinyWindowManager> wm_;
};

// A 1920x1080 screen, on which the window opens at four times 320x240.
class LargeScreenWindowTest : public WindowTest {
 protected:
  LargeScreenWindowTest() {
    screen_width_ = 1920;
    screen_height_ = 1080;
  }
};

// A bare X server: nobody carries out a request for full screen.
class NoWindowManagerTest : public WindowTest {
 protected:
  void SetUp() override { server_ = std::make_unique<XServer>(screen_width_, screen_height_); }
  // The window comes to cover the screen, and the picture in it is whole.
  void expect_fills_screen(const std::string& window, const std::string& frames,
                           const TempDir& dir);
};

bool lit(const Image& shot, int x0, int y0, int x1, int y1, int min_count) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = shot.rgb.data() + (static_cast<size_t>(y) * shot.width + x) * 3;
      if (p[0] + p[1] + p[2] > 48) ++count;
    }
  return count >= min_count;
}

bool black(const Image& shot, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = shot.rgb.data() + (static_cast<size_t>(y) * shot.width + x) * 3;
      if (p[0] | p[1] | p[2]) return false;
    }
  return true;
}

// The window's part of the screenshot is one of the recorded refreshes, each pixel
// `scale` by `scale`, or drawn with the VGA look at that scale: what was shown is what
// was composed.
bool shows_a_recorded_refresh(const Image& shot, int x0, int y0, const std::string& frames,
                              int scale = 2, bool vga = false, Image* shown = nullptr) {
  const auto names = list_dir(frames);
  for (size_t k = names.size(); k-- > 0 && k + 120 > names.size();) {
    Image f;
    std::string error;
    if (!read_png(frames + "/" + names[k], f, error)) continue;
    const int w = scale * f.width, h = scale * f.height;
    std::vector<uint32_t> look;
    if (vga) {
      platform::pc::Refresh r;
      r.width = f.width;
      r.height = f.height;
      r.scan_lines = 2;  // the frames do not say; the intro's mode has two a row
      r.rgb = f.rgb;
      look.resize(static_cast<size_t>(w) * h);
      platform::host::VgaLook().draw(r, nullptr, platform::host::kRgbaBytes, look.data(), w * 4, w,
                                     h);
    }
    bool same = true;
    for (int y = 0; y < h && same; ++y)
      for (int x = 0; x < w && same; ++x) {
        const uint8_t* want =
            f.rgb.data() + (static_cast<size_t>(y / scale) * f.width + x / scale) * 3;
        if (vga) want = reinterpret_cast<const uint8_t*>(&look[static_cast<size_t>(y) * w + x]);
        same =
            std::memcmp(shot.rgb.data() + (static_cast<size_t>(y0 + y) * shot.width + x0 + x) * 3,
                        want, 3) == 0;
      }
    if (same) {
      if (shown != nullptr) *shown = std::move(f);
      return true;
    }
  }
  return false;
}

// A `w` x `h` piece of `shot` at (x, y).
Image crop(const Image& shot, int x, int y, int w, int h) {
  Image c;
  c.width = w;
  c.height = h;
  for (int row = y; row < y + h; ++row) {
    const auto* from = shot.rgb.data() + (static_cast<size_t>(row) * shot.width + x) * 3;
    c.rgb.insert(c.rgb.end(), from, from + static_cast<size_t>(w) * 3);
  }
  return c;
}

TEST_F(WindowTest, OpensCentredShowsTheRefreshesTakesAKeyAndEnds) {
  TempDir dir;
  const std::string frames = dir / "frames";
  Process tav = start_tav({"--record", frames});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  // 1280x720 leaves room for twice 320x240, centred.
  const Geometry g = geometry(window);
  EXPECT_EQ(g.w, 640);
  EXPECT_EQ(g.h, 480);
  EXPECT_EQ(g.x, 320);
  EXPECT_EQ(g.y, 120);

  // Once the logo has fallen into view, the screen shows it.
  ASSERT_TRUE(wait_until([&] { return list_dir(frames).size() >= 200; }, 60));
  Image shot;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = screenshot(dir);
        return !shot.rgb.empty() && shows_a_recorded_refresh(shot, g.x, g.y, frames);
      },
      30));
  EXPECT_TRUE(lit(shot, g.x, g.y, g.x + 640, g.y + 480, 5000));
  EXPECT_TRUE(black(shot, 0, 0, kScreenWidth, g.y)) << "nothing above the window";

  // A key through the X server starts the fade; the intro ends by itself.
  ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
  ASSERT_EQ(x_tool({"xdotool", "key", "Escape"}).status, 0);
  const Result r = tav.wait(60);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Image last;
  std::string error;
  const auto names = list_dir(frames);
  ASSERT_TRUE(read_png(frames + "/" + names.back(), last, error)) << error;
  for (uint8_t b : last.rgb) ASSERT_EQ(b, 0) << "faded to black";
}

// One rule for both views: a --scale whose window the screen cannot hold gives way to
// the size the view opens at without one, with a word.
TEST_F(WindowTest, AScaleLargerThanTheScreenIsRefusedWithAWord) {
  const struct {
    std::vector<std::string> args;
    int w, h;
    const char* said;
  } cases[] = {
      {{"--scale", "16"},
       640,
       480,
       "tav: --scale 16 (5120x3840) is larger than the screen's 1280x720; using 2\n"},
      {{"--inspect", "--scale", "2"},
       1280,
       720,
       "tav: --scale 2 (2560x1440) is larger than the screen's 1280x720; using 1\n"},
      {{"--inspect", "--scale", "16"},
       1280,
       720,
       "tav: --scale 16 (20480x11520) is larger than the screen's 1280x720; using 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    Process tav = start_tav(c.args);
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << tav.err_so_far();
    const Geometry g = geometry(window);
    EXPECT_EQ(g.w, c.w);
    EXPECT_EQ(g.h, c.h);
    close_window(window);
    const Result r = tav.wait(30);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.said);
  }
}

TEST_F(WindowTest, AltEnterTogglesFullScreenWithoutReachingTheIntro) {
  TempDir dir;
  const std::string frames = dir / "frames";
  Process tav = start_tav({"--scale", "1", "--record", frames});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  const Geometry small = geometry(window);
  EXPECT_EQ(small.w, 320);
  EXPECT_EQ(small.h, 240);

  // The frame loop reads the keyboard by now.
  ASSERT_TRUE(
      wait_until([&] { return list_dir(frames).size() >= tav::kFirstFrameRefresh + 17; }, 60));
  ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
  ASSERT_EQ(x_tool({"xdotool", "key", "alt+Return"}).status, 0);
  ASSERT_TRUE(wait_until([&] { return geometry(window).w == kScreenWidth; }, 20));
  EXPECT_EQ(wm_->fullscreen_requests(), 1);
  const size_t at_toggle = list_dir(frames).size();

  // Had a keystroke reached the intro (the Enter, say, once Alt was taken for the
  // toggle), the fade would have ended it within 140 refreshes.
  ASSERT_TRUE(wait_until([&] { return list_dir(frames).size() >= at_toggle + 200; }, 60));
  EXPECT_TRUE(tav.running());

  // Full screen at 16:9: the 4:3 picture in the middle, black bars left and right.
  Image shot;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = screenshot(dir);
        return !shot.rgb.empty() && lit(shot, 160, 0, 1120, 720, 20000);
      },
      30));
  EXPECT_TRUE(black(shot, 0, 0, 160, 720));
  EXPECT_TRUE(black(shot, 1120, 0, 1280, 720));

  // Back again, and closed: the program ends at once, status 0.
  ASSERT_EQ(x_tool({"xdotool", "key", "alt+Return"}).status, 0);
  ASSERT_TRUE(wait_until([&] { return geometry(window).w == 320; }, 20));
  close_window(window);
  const Result r = tav.wait(30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

void NoWindowManagerTest::expect_fills_screen(const std::string& window, const std::string& frames,
                                              const TempDir& dir) {
  ASSERT_TRUE(wait_until([&] { return geometry(window).w == kScreenWidth; }, 20));
  const Geometry full = geometry(window);
  EXPECT_EQ(full.h, kScreenHeight);
  EXPECT_EQ(full.x, 0);
  EXPECT_EQ(full.y, 0);
  // The whole 4:3 picture in the middle, at three times its size.
  Image shot;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = screenshot(dir);
        return !shot.rgb.empty() && shows_a_recorded_refresh(shot, 160, 0, frames, 3);
      },
      30));
  EXPECT_TRUE(black(shot, 0, 0, 160, 720));
  EXPECT_TRUE(black(shot, 1120, 0, 1280, 720));
}

// --fullscreen takes the path that Alt+Enter takes where no window manager would carry
// out the request.
TEST_F(NoWindowManagerTest, FullscreenAtStartFillsTheScreen) {
  TempDir dir;
  const std::string frames = dir / "frames";
  Process tav = start_tav({"--fullscreen", "--record", frames});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  expect_fills_screen(window, frames, dir);
  close_window(window);
  const Result r = tav.wait(30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// Without a window manager tav makes the window as large as the screen itself, and the
// picture fills it rather than being clipped to the old size.
TEST_F(NoWindowManagerTest, AltEnterStillFillsTheScreenAndComesBack) {
  TempDir dir;
  const std::string frames = dir / "frames";
  Process tav = start_tav({"--scale", "1", "--record", frames});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  const Geometry small = geometry(window);
  ASSERT_TRUE(
      wait_until([&] { return list_dir(frames).size() >= tav::kFirstFrameRefresh + 17; }, 60));
  ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
  ASSERT_EQ(x_tool({"xdotool", "key", "alt+Return"}).status, 0);
  expect_fills_screen(window, frames, dir);

  ASSERT_EQ(x_tool({"xdotool", "key", "alt+Return"}).status, 0);
  ASSERT_TRUE(wait_until([&] { return geometry(window).w == small.w; }, 20));
  const Geometry back = geometry(window);
  EXPECT_EQ(back.h, small.h);
  EXPECT_EQ(back.x, small.x);
  EXPECT_EQ(back.y, small.y);
  EXPECT_TRUE(tav.running()) << "no key reached the intro";
  close_window(window);
  const Result r = tav.wait(30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// tav-YYYYMMDD-HHMMSS-NNNNNN.png: the refresh index, or -1 for another name.
long screenshot_index(const std::string& name) {
  const std::string pattern = "tav-dddddddd-dddddd-dddddd.png";
  if (name.size() != pattern.size()) return -1;
  for (size_t i = 0; i < name.size(); ++i)
    if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i]))
                          : name[i] != pattern[i])
      return -1;
  return std::stol(name.substr(20, 6));
}

// The screenshots in `dir` that are whole: those under their final name.
std::vector<std::string> whole_shots(const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& name : list_dir(dir))
    if (screenshot_index(name) >= 0) out.push_back(name);
  return out;
}

TEST_F(WindowTest, F12WritesTheRefreshOnScreenWithoutReachingTheIntro) {
  TempDir dir;
  // The shots go into directories that F12 makes, all three.
  const std::string frames = dir / "frames", shots = dir / "shots/of/today";
  Process tav = start_tav({"--scale", "1", "--record", frames, "--shots", shots});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  ASSERT_TRUE(
      wait_until([&] { return list_dir(frames).size() >= tav::kFirstFrameRefresh + 17; }, 60));
  ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
  ASSERT_EQ(x_tool({"xdotool", "key", "F12"}).status, 0);
  // The shot is written under a name of its own first and renamed when whole.
  ASSERT_TRUE(wait_until([&] { return exists(shots) && whole_shots(shots).size() == 1; }, 20))
      << tav.err_so_far();
  const auto names = whole_shots(shots);
  ASSERT_EQ(names.size(), 1u);
  const long index = screenshot_index(names[0]);
  ASSERT_GE(index, static_cast<long>(tav::kFirstFrameRefresh)) << names[0];

  // At native size, the very refresh the recording holds under that index.
  const std::string recorded = frames + "/" + platform::host::frame_name(index);
  ASSERT_TRUE(wait_until([&] { return exists(recorded); }, 20));
  Image shot, frame;
  std::string error;
  ASSERT_TRUE(read_png(shots + "/" + names[0], shot, error)) << error;
  ASSERT_TRUE(read_png(recorded, frame, error)) << error;
  EXPECT_EQ(shot.width, 320);
  EXPECT_EQ(shot.height, 240);
  EXPECT_TRUE(shot.rgb == frame.rgb) << "the screenshot is refresh " << index;
  const std::string said = "tav: wrote " + shots + "/" + names[0] + "\n";
  EXPECT_TRUE(wait_until([&] { return tav.err_so_far() == said; }, 10)) << tav.err_so_far();

  // A key that reached the intro would have faded it out within 140 refreshes.
  const size_t at_shot = list_dir(frames).size();
  ASSERT_TRUE(wait_until([&] { return list_dir(frames).size() >= at_shot + 200; }, 60));
  EXPECT_TRUE(tav.running());
  close_window(window);
  const Result r = tav.wait(30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, said);
}

TEST_F(LargeScreenWindowTest, VgaLookShowsScanLinesAndF11SwitchesToSharpWithoutReachingTheIntro) {
  TempDir dir;
  const std::string frames = dir / "frames";
  Process tav = start_tav({"--look", "vga", "--record", frames});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  const Geometry g = geometry(window);
  ASSERT_EQ(g.w, 1280);
  ASSERT_EQ(g.h, 960);
  ASSERT_TRUE(wait_until([&] { return list_dir(frames).size() >= 700; },
                         60));  // the scroller's first words
  Image vga, refresh;
  ASSERT_TRUE(wait_until(
      [&] {
        vga = screenshot(dir);
        return !vga.rgb.empty() &&
               shows_a_recorded_refresh(vga, g.x, g.y, frames, 4, true, &refresh);
      },
      30));
  // Every pixel row is two scan lines over four output rows: a lit row, then one
  // between the beams that is clearly darker, twice.
  long dark = 0, lit_rows = 0;
  for (int y = 0; y < 960; ++y) {
    long light = 0;
    for (int x = 0; x < 1280; ++x)
      for (int c = 0; c < 3; ++c)
        light += vga.rgb[(static_cast<size_t>(g.y + y) * vga.width + g.x + x) * 3 + c];
    (y % 2 == 1 ? dark : lit_rows) += light;
  }
  EXPECT_GT(lit_rows, 0);
  EXPECT_LT(dark, lit_rows * 85 / 100) << dark << " " << lit_rows;

  // F11: sharp pixels, four by four, and the intro runs on as if nothing was pressed
  // (a key would have faded it out and ended it within 140 refreshes).
  ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
  ASSERT_EQ(x_tool({"xdotool", "key", "F11"}).status, 0);
  const size_t at_switch = list_dir(frames).size();
  Image sharp;
  ASSERT_TRUE(wait_until(
      [&] {
        sharp = screenshot(dir);
        return !sharp.rgb.empty() && shows_a_recorded_refresh(sharp, g.x, g.y, frames, 4);
      },
      30));
  ASSERT_TRUE(wait_until([&] { return list_dir(frames).size() >= at_switch + 200; }, 60));
  EXPECT_TRUE(tav.running());

  // The README's picture of the two looks: the same piece of the window from each,
  // side by side at 1:1, left where $TAV_SCREENSHOTS names (the build tree otherwise).
  // Both halves are of the refresh the look was shown with, so that the bars and the
  // scroller stand alike in each: the sharp half is that refresh at four by four, which
  // is what the window showed after F11 for the refresh it was then at.
  const char* out = std::getenv("TAV_SCREENSHOTS");
  constexpr int kX = 220, kY = 110, kW = 480, kH = 420;  // the scroller between rule
                                                         // lines, bars and logo
  Image a;
  a.width = kW;
  a.height = kH;
  for (int y = kY; y < kY + kH; ++y)
    for (int x = kX; x < kX + kW; ++x) {
      const uint8_t* p =
          refresh.rgb.data() + (static_cast<size_t>(y / 4) * refresh.width + x / 4) * 3;
      a.rgb.insert(a.rgb.end(), p, p + 3);
    }
  const Image b = crop(vga, g.x + kX, g.y + kY, kW, kH);
  platform::pc::Refresh both;
  both.width = 2 * kW + 8;
  both.height = kH;
  both.rgb.assign(static_cast<size_t>(both.width) * both.height * 3, 0);
  for (size_t y = 0; y < kH; ++y) {
    std::memcpy(&both.rgb[y * both.width * 3], &a.rgb[y * kW * 3], kW * 3);
    std::memcpy(&both.rgb[(y * both.width + kW + 8) * 3], &b.rgb[y * kW * 3], kW * 3);
  }
  platform::host::write_png_file(std::string(out != nullptr ? out : ".") + "/looks.png", both);

  close_window(window);
  const Result r = tav.wait(30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no word of a window too small";
}

TEST_F(WindowTest, VgaLookInTooSmallAWindowIsSharpAndSaysSoOnce) {
  TempDir dir;
  const std::string frames = dir / "frames";
  Process tav = start_tav({"--scale", "1", "--look", "vga", "--record", frames});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  const Geometry g = geometry(window);
  ASSERT_TRUE(
      wait_until([&] { return list_dir(frames).size() >= tav::kFirstFrameRefresh + 17; }, 60));
  Image shot;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = screenshot(dir);
        return !shot.rgb.empty() && shows_a_recorded_refresh(shot, g.x, g.y, frames, 1);
      },
      30));
  close_window(window);
  const Result r = tav.wait(30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "tav: the vga look needs at least 640x480 for a 320x240 picture; this window shows "
            "it sharp\n");
}

TEST_F(WindowTest, PauseKeyHoldsTheIntroUntilTheNextKeyWhichGoesNoFurther) {
  TempDir dir;
  const std::string frames = dir / "frames";
  Process tav = start_tav({"--record", frames});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  // Into the frame loop, which reads the keyboard.
  ASSERT_TRUE(wait_until([&] { return list_dir(frames).size() >= 470; }, 60));
  ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
  ASSERT_EQ(x_tool({"xdotool", "key", "Pause"}).status, 0);
  usleep(300'000);
  const size_t held = list_dir(frames).size();
  usleep(1'000'000);
  EXPECT_EQ(list_dir(frames).size(), held) << "no refresh while paused";
  // The key that resumes goes no further: had it reached the intro, the fade would
  // have ended it within 140 refreshes.
  ASSERT_EQ(x_tool({"xdotool", "key", "a"}).status, 0);
  ASSERT_TRUE(wait_until([&] { return list_dir(frames).size() >= held + 200; }, 60));
  EXPECT_TRUE(tav.running());
  close_window(window);
  const Result r = tav.wait(30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// The inside view's own text, read back from the screen with the ROM font it is drawn
// in: `n` characters from canvas (x, y) of a view whose canvas starts at (x0, y0).
std::string view_text(const Image& shot, int x0, int y0, int x, int y, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    std::array<uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) {
        const int px = x0 + x + static_cast<int>(i) * 8 + b, py = y0 + y + r;
        const uint8_t* p = shot.rgb.data() + (static_cast<size_t>(py) * shot.width + px) * 3;
        if (p[0] + p[1] + p[2] > 200)
          rows[static_cast<size_t>(r)] |= static_cast<uint8_t>(0x80 >> b);
      }
    char found = '?';
    for (int c = 32; c < 127 && found == '?'; ++c)
      if (std::memcmp(&platform::pc::kRomFont8x8[static_cast<size_t>(c) * 8], rows.data(), 8) == 0)
        found = static_cast<char>(c);
    text += found;
  }
  return text;
}

// The refresh the view says it shows ("refresh N, 320 x 240" above the picture), -1 when
// it says none.
long shown_refresh(const Image& shot, int x0, int y0) {
  namespace layout = platform::host::view_layout;
  const std::string title = view_text(shot, x0, y0, layout::kPicture.x, 8, 14);
  long n = -1;
  return std::sscanf(title.c_str(), "refresh %ld", &n) == 1 ? n : -1;
}

// Which display half the view outlines as shown: 0 upper, 1 lower, -1 neither or both.
int outlined_half(const Image& shot, int x0, int y0) {
  namespace layout = platform::host::view_layout;
  const auto white = [&](int x, int y) {
    const uint8_t* p =
        shot.rgb.data() + (static_cast<size_t>(y0 + layout::kScreen.y + y) * shot.width + x0 +
                           layout::kScreen.x + x) *
                              3;
    return (uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) == platform::host::kShownColour;
  };
  const auto outlined = [&](int top) {
    for (int x = 0; x < 320; ++x)
      if (!white(x, top) || !white(x, top + 239)) return false;
    for (int y = top; y < top + 240; ++y)
      if (!white(0, y) || !white(319, y)) return false;
    return true;
  };
  const bool upper = outlined(0), lower = outlined(240);
  return upper == lower ? -1 : upper ? 0 : 1;
}

// Both views go on at any window size down to one pixel, shrunk while running, while
// paused and on going on again: the part of the picture that changed may lie outside the
// window, and an update that reaches outside is an X error.
TEST_F(WindowTest, BothViewsSurviveAnyWindowSizeRunningAndPaused) {
  const struct {
    int w, h;
    const char* key;  // pressed after the resize: Pause holds, the next Pause goes on
  } steps[] = {{640, 360, ""}, {1, 1, ""},      {1279, 1, ""}, {3, 700, "Pause"}, {640, 360, ""},
               {1, 1, ""},     {2, 2, "Pause"}, {1, 719, ""},  {1280, 720, ""}};
  for (const bool inspect : {false, true}) {
    SCOPED_TRACE(inspect ? "the inside view" : "the plain window");
    Process tav =
        start_tav(inspect ? std::vector<std::string>{"--inspect"} : std::vector<std::string>{});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << tav.err_so_far();
    ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
    for (const auto& step : steps) {
      SCOPED_TRACE(testing::Message() << step.w << "x" << step.h << " " << step.key);
      ASSERT_EQ(
          x_tool({"xdotool", "windowsize", window, std::to_string(step.w), std::to_string(step.h)})
              .status,
          0);
      if (*step.key != '\0') {
        ASSERT_EQ(x_tool({"xdotool", "key", step.key}).status, 0);
      }
      usleep(300'000);  // refreshes drawn at this size
      ASSERT_TRUE(tav.running()) << tav.err_so_far();
    }
    close_window(window);
    const Result r = tav.wait(60);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

// SIGTERM ends either view as it ends a headless run: with the same line. F11, which has
// no look to switch in the inside view, says so there, once.
TEST_F(WindowTest, SigtermEndsBothViewsWithTheSameWords) {
  const std::string no_look =
      "tav: F11 switches the look of the plain window; the inside view shows the pixels as "
      "they are\n";
  for (const bool inspect : {false, true}) {
    SCOPED_TRACE(inspect ? "the inside view" : "the plain window");
    Process tav =
        start_tav(inspect ? std::vector<std::string>{"--inspect"} : std::vector<std::string>{});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << tav.err_so_far();
    if (inspect) {
      ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
      ASSERT_EQ(x_tool({"xdotool", "key", "F11", "F11"}).status, 0);
      ASSERT_TRUE(wait_until([&] { return tav.err_so_far() == no_look; }, 20)) << tav.err_so_far();
    }
    usleep(300'000);
    kill(tav.pid(), SIGTERM);
    const Result r = tav.wait(60);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    const std::string ended = r.err.substr(inspect ? no_look.size() : 0);
    size_t n = 0;
    EXPECT_EQ(std::sscanf(ended.c_str(), "tav: interrupted by SIGTERM after %zu refreshes\n", &n),
              1)
        << r.err;
    EXPECT_GT(n, 0u);
    EXPECT_EQ(lines(r.err).size(), inspect ? 2u : 1u) << r.err;
  }
}

TEST_F(WindowTest, InspectFromOpensPausedThereAndEveryQuickPressCounts) {
  TempDir dir;
  Process tav = start_tav({"--inspect", "--from", "1337"});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  const Geometry g = geometry(window);
  ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
  long n = -1;
  const auto look = [&] {
    const Image shot = screenshot(dir);
    return n = shot.rgb.empty() ? -1 : shown_refresh(shot, g.x, g.y);
  };
  // Each row: the keys, typed with no delay between them, and where they lead.
  const struct {
    std::vector<std::string> keys;
    long to;
  } steps[] = {
      {{}, 1337},
      {{"Right", "Right", "Right", "Right", "Right"}, 1342},
      {{"Left", "Left", "Left"}, 1339},
      {{"Prior", "Prior"}, 1339 - 2 * 60},
      {{"Right"}, 1339 - 2 * 60 + 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.to);
    if (!step.keys.empty()) {
      std::vector<std::string> args = {"xdotool", "key", "--delay", "0"};
      args.insert(args.end(), step.keys.begin(), step.keys.end());
      ASSERT_EQ(x_tool(args).status, 0);
    }
    ASSERT_TRUE(wait_until([&] { return look() == step.to; }, 30)) << n;
    usleep(400'000);
    EXPECT_EQ(look(), step.to) << "paused there";
  }
  close_window(window);
  EXPECT_EQ(tav.wait(60).status, 0);
}

// The panel's pixels zoomed `zoom` times from virtual pixel (ox, oy), against the panel
// at 1x (`whole`, one canvas pixel a virtual one on the intro's 512 x 512 page): the
// pixels that differ, and those compared. Only virtual pixels whose neighbours at 1x
// all share their colour are compared, since the outlines and names drawn over the
// screen do not scale with it.
std::pair<int, int> zoomed_differences(const Image& whole, const Image& zoomed, int zoom, int ox,
                                       int oy) {
  const auto rgb = [](const Image& i, int x, int y) {
    const uint8_t* p = i.rgb.data() + (static_cast<size_t>(y) * i.width + x) * 3;
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  int differ = 0, compared = 0;
  for (int y = 0; y < zoomed.height; ++y)
    for (int x = 0; x < zoomed.width; ++x) {
      const int vx = ox + x / zoom, vy = oy + y / zoom;
      if (vx < 1 || vy < 1 || vx + 1 >= whole.width || vy + 1 >= whole.height) continue;
      const uint32_t want = rgb(whole, vx, vy);
      bool flat = true;
      for (int dy = -1; dy <= 1 && flat; ++dy)
        for (int dx = -1; dx <= 1 && flat; ++dx) flat = rgb(whole, vx + dx, vy + dy) == want;
      if (!flat) continue;
      ++compared;
      if (rgb(zoomed, x, y) != want) ++differ;
    }
  return {differ, compared};
}

// The wheel and the button through the X server: a notch zooms about the pixel pointed
// at, a drag pans (a quick one too, down, moved and up between two looks of the view),
// and the strip goes where it is clicked or dragged to, back and ahead of the run.
TEST_F(WindowTest, InspectViewZoomsAtThePointerPansWithADragAndTheStripGoesWhereClicked) {
  namespace layout = platform::host::view_layout;
  TempDir dir;
  Process tav = start_tav({"--inspect", "--from", "600"});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  const Geometry g = geometry(window);
  ASSERT_EQ(g.w, platform::host::kViewWidth);
  ASSERT_EQ(g.h, platform::host::kViewHeight);
  ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
  Image shot;
  const auto title = [&] {
    shot = screenshot(dir);
    return shot.rgb.empty() ? std::string() : view_text(shot, g.x, g.y, layout::kScreen.x, 8, 44);
  };
  const auto move_to = [&](int x, int y) {
    ASSERT_EQ(
        x_tool({"xdotool", "mousemove", std::to_string(g.x + x), std::to_string(g.y + y)}).status,
        0);
  };
  const std::string plain = "virtual screen 512 x 512, planes interleaved";
  ASSERT_TRUE(
      wait_until([&] { return title() == plain && shown_refresh(shot, g.x, g.y) == 600; }, 60))
      << title();
  const Image whole = crop(shot, g.x + layout::kScreen.x, g.y + layout::kScreen.y,
                           layout::kScreen.w, layout::kScreen.h);
  const auto expect_zoomed_from = [&](int ox, int oy) {
    const std::string want = "virtual screen 512 x 512, x2 from (" + std::to_string(ox) + ", " +
                             std::to_string(oy) + ")";
    ASSERT_TRUE(wait_until([&] { return title().substr(0, want.size()) == want; }, 20)) << title();
    const Image zoomed = crop(shot, g.x + layout::kScreen.x, g.y + layout::kScreen.y,
                              layout::kScreen.w, layout::kScreen.h);
    const auto [differ, compared] = zoomed_differences(whole, zoomed, 2, ox, oy);
    EXPECT_EQ(differ, 0) << "of " << compared << " from (" << ox << ", " << oy << ")";
    EXPECT_GT(compared, 100'000);
  };

  // A notch away from the user over virtual pixel (200, 150): twice the size, that pixel
  // still under the pointer.
  move_to(layout::kScreen.x + 200, layout::kScreen.y + 150);
  ASSERT_EQ(x_tool({"xdotool", "click", "4"}).status, 0);
  expect_zoomed_from(100, 75);
  // Dragged 60 left and 42 up in steps, the grabbed pixel follows: 30 and 21 virtual
  // pixels on.
  ASSERT_EQ(x_tool({"xdotool", "mousedown", "1"}).status, 0);
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(x_tool({"xdotool", "mousemove_relative", "--", "-10", "-7"}).status, 0);
    usleep(40'000);
  }
  ASSERT_EQ(x_tool({"xdotool", "mouseup", "1"}).status, 0);
  expect_zoomed_from(130, 96);
  // Down, 40 right and 20 down, and up, all at once.
  ASSERT_EQ(
      x_tool({"xdotool", "mousedown", "1", "mousemove_relative", "--", "40", "20", "mouseup", "1"})
          .status,
      0);
  expect_zoomed_from(110, 86);
  // Two notches back: 1x, the whole screen.
  ASSERT_EQ(x_tool({"xdotool", "click", "5", "click", "5"}).status, 0);
  ASSERT_TRUE(wait_until([&] { return title() == plain; }, 20)) << title();

  // The strip's ticks, each with its refresh beside it; they move as the run grows.
  std::map<long, int> ticks;  // refresh -> canvas column
  const auto read_ticks = [&] {
    ticks.clear();
    for (int x = layout::kStrip.x + layout::kStripLabel; x < layout::kStrip.x + layout::kStrip.w;
         ++x) {
      const uint8_t* p =
          shot.rgb.data() +
          (static_cast<size_t>(g.y + layout::kStrip.y + 36) * shot.width + g.x + x) * 3;
      if (p[0] + p[1] + p[2] == 0) continue;
      const std::string label = view_text(shot, g.x, g.y, x + 2, layout::kStrip.y + 38, 3);
      ticks[std::atol(label.c_str())] = x;
    }
  };
  read_ticks();
  ASSERT_TRUE(ticks.count(120) && ticks.count(240) && ticks.count(300) && ticks.count(480) &&
              ticks.count(660))
      << ticks.size() << " ticks";
  // Opened at 600, the strip has the marks of the run up to there: the drop-in's palette
  // loads among them.
  int palette_marks = 0;
  for (int x = layout::kStrip.x + layout::kStripLabel; x < ticks[480]; ++x) {
    const uint8_t* p = shot.rgb.data() +
                       (static_cast<size_t>(g.y + layout::kStrip.y + 6) * shot.width + g.x + x) * 3;
    palette_marks += p[0] + p[1] + p[2] > 0;
  }
  EXPECT_GT(palette_marks, 0);
  const int strip_y = layout::kStrip.y + 20;
  // Each stop, and how the strip is driven there: clicked on a tick, back and ahead of
  // the run (which ends at 600); dragged in steps; dragged all at once.
  const struct {
    long to;
    const char* how;
  } stops[] = {{300, "click"}, {660, "click"}, {480, "drag"}, {240, "quick"}};
  for (const auto& stop : stops) {
    SCOPED_TRACE(testing::Message() << stop.how << " to " << stop.to);
    const std::string how = stop.how;
    read_ticks();
    ASSERT_TRUE(ticks.count(stop.to) && ticks.count(120));
    if (how == "click") {
      move_to(ticks[stop.to], strip_y);
      ASSERT_EQ(x_tool({"xdotool", "click", "1"}).status, 0);
    } else if (how == "drag") {
      move_to(ticks[120], strip_y);
      ASSERT_EQ(x_tool({"xdotool", "mousedown", "1"}).status, 0);
      for (int k = 1; k <= 8; ++k) {
        move_to(ticks[120] + (ticks[stop.to] - ticks[120]) * k / 8, strip_y);
        usleep(40'000);
      }
      ASSERT_EQ(x_tool({"xdotool", "mouseup", "1"}).status, 0);
    } else {
      ASSERT_EQ(
          x_tool({"xdotool", "mousedown", "1", "mousemove", std::to_string(g.x + ticks[stop.to]),
                  std::to_string(g.y + strip_y), "mouseup", "1"})
              .status,
          0);
    }
    long n = -1;
    ASSERT_TRUE(wait_until(
        [&] {
          title();
          n = shot.rgb.empty() ? -1 : shown_refresh(shot, g.x, g.y);
          return n == stop.to;
        },
        30))
        << n;
    const Image picture = crop(shot, g.x + layout::kPicture.x, g.y + layout::kPicture.y, 320, 240);
    EXPECT_TRUE(picture.rgb == intro_refreshes(static_cast<size_t>(stop.to) + 1).back().rgb)
        << "the picture a fresh run composes there";
  }
  close_window(window);
  const Result r = tav.wait(60);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// Left or Page Up held down: the X server repeats it, and every press it delivers to the
// window is one step back, each shown on the way.
TEST_F(WindowTest, HoldingLeftOrPageUpInTheInsideViewShowsEachStepBack) {
  const struct {
    const char* key;
    long from, step;  // Page Up: a second of the intro's 59.71 Hz refreshes
  } cases[] = {{"Left", 700, 1}, {"Prior", 3000, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TempDir dir;
    Process tav = start_tav({"--inspect", "--from", std::to_string(c.from)});
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << tav.err_so_far();
    const Geometry g = geometry(window);
    ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);
    long n = -1;
    const auto look = [&] {
      const Image shot = screenshot(dir);
      return n = shot.rgb.empty() ? -1 : shown_refresh(shot, g.x, g.y);
    };
    ASSERT_TRUE(wait_until([&] { return look() == c.from; }, 60)) << n;
    // A client of its own counts the presses the server delivers to the window.
    Display* dpy = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(dpy, nullptr);
    XSelectInput(dpy, std::stoul(window), KeyPressMask);
    XSync(dpy, False);
    const unsigned code = XKeysymToKeycode(dpy, XStringToKeysym(c.key));
    ASSERT_EQ(x_tool({"xdotool", "keydown", c.key}).status, 0);
    std::vector<long> seen;
    for (int i = 0; i < 40 && seen.size() < 4; ++i) {
      if (look() >= 0 && (seen.empty() || n != seen.back())) seen.push_back(n);
    }
    ASSERT_EQ(x_tool({"xdotool", "keyup", c.key}).status, 0);
    XSync(dpy, False);
    long presses = 0;
    while (XPending(dpy) > 0) {
      XEvent e;
      XNextEvent(dpy, &e);
      presses += e.type == KeyPress && e.xkey.keycode == code;
    }
    XCloseDisplay(dpy);
    ASSERT_GE(seen.size(), 4u) << "refreshes shown while held";
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i], seen[i - 1]);
    EXPECT_GT(presses, 4) << "the server repeated the key";
    const long to = std::max(0L, c.from - c.step * presses);
    EXPECT_TRUE(wait_until([&] { return look() == to; }, 30))
        << n << " after " << presses << " presses";
    close_window(window);
    EXPECT_EQ(tav.wait(60).status, 0);
  }
}

TEST_F(WindowTest, InspectViewPausesStepsGoesBackAndAKeyStillFadesOut) {
  namespace layout = platform::host::view_layout;
  TempDir dir;
  const std::string shots = dir / "shots";
  Process tav = start_tav({"--inspect", "--shots", shots});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << tav.err_so_far();
  const Geometry g = geometry(window);
  ASSERT_EQ(g.w, platform::host::kViewWidth);
  ASSERT_EQ(g.h, platform::host::kViewHeight);
  ASSERT_EQ(x_tool({"xdotool", "windowfocus", "--sync", window}).status, 0);

  Image shot;
  long n = -1;
  const auto look = [&] {
    shot = screenshot(dir);
    n = shot.rgb.empty() ? -1 : shown_refresh(shot, g.x, g.y);
    return n;
  };
  // Well into the frame loop, then paused: the counter stands.
  ASSERT_TRUE(wait_until([&] { return look() >= 500; }, 60)) << n;
  ASSERT_EQ(x_tool({"xdotool", "key", "Pause"}).status, 0);
  long held = -1;
  ASSERT_TRUE(wait_until(
      [&] {
        const long before = look();
        usleep(200'000);
        held = look();
        return held >= 0 && held == before;
      },
      20));
  usleep(500'000);
  EXPECT_EQ(look(), held) << "paused";

  // The outline is where the start address puts the display: one half, then with Down
  // (the next frame) the other.
  const int half = outlined_half(shot, g.x, g.y);
  ASSERT_NE(half, -1) << "refresh " << held;
  ASSERT_EQ(x_tool({"xdotool", "key", "Down"}).status, 0);
  // The refreshes passed on the way are drawn too: a look may catch one of them.
  ASSERT_TRUE(
      wait_until([&] { return look() != held && outlined_half(shot, g.x, g.y) == 1 - half; }, 20));
  const long next_frame = n;
  EXPECT_TRUE(next_frame == held + 1 || next_frame == held + 2) << held << " -> " << next_frame;
  EXPECT_EQ(outlined_half(shot, g.x, g.y), 1 - half) << "refresh " << next_frame;

  // Right: exactly one refresh on. Left: back one, and the picture is the one a headless
  // run composes at that refresh.
  ASSERT_EQ(x_tool({"xdotool", "key", "Right"}).status, 0);
  ASSERT_TRUE(wait_until([&] { return look() != next_frame; }, 20));
  EXPECT_EQ(n, next_frame + 1);
  ASSERT_EQ(x_tool({"xdotool", "key", "Left"}).status, 0);
  ASSERT_TRUE(wait_until([&] { return look() == next_frame; }, 20)) << n;
  const platform::pc::Refresh headless =
      intro_refreshes(static_cast<size_t>(next_frame) + 1).back();
  const Image picture = crop(shot, g.x + layout::kPicture.x, g.y + layout::kPicture.y, 320, 240);
  EXPECT_TRUE(picture.rgb == headless.rgb) << "refresh " << next_frame;
  // F12 as in the plain window: the refresh held, as a PNG.
  ASSERT_EQ(x_tool({"xdotool", "key", "F12"}).status, 0);
  ASSERT_TRUE(wait_until([&] { return whole_shots(shots).size() == 1; }, 20)) << tav.err_so_far();
  const std::string name = whole_shots(shots)[0];
  EXPECT_EQ(screenshot_index(name), next_frame) << name;
  Image png;
  std::string error;
  EXPECT_TRUE(wait_until([&] { return read_png(shots + "/" + name, png, error); }, 10)) << error;
  EXPECT_TRUE(png.rgb == headless.rgb);
  if (const char* keep = std::getenv("TAV_VIEW_SCREENSHOT")) {
    platform::pc::Refresh view;
    view.width = g.w;
    view.height = g.h;
    view.rgb = crop(shot, g.x, g.y, g.w, g.h).rgb;
    platform::host::write_png_file(keep, view);
  }

  // Running again, a key into the emulated keyboard fades the intro out, and it ends.
  ASSERT_EQ(x_tool({"xdotool", "key", "space", "Escape"}).status, 0);
  const Result r = tav.wait(60);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "tav: wrote " + shots + "/" + name + "\n");
}

}  // namespace
}  // namespace host_test
