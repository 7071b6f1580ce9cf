// The native side of the browser test: runs the intro headless on the emulated PC and
// writes the refreshes the test names, for the page's canvas to be compared with.
//
//   web_reference [--key-at N] [--vga-scale S] [--view [--tint] | --activity] DIR INDEX...
//
// Each refresh INDEX goes to DIR/INDEX.ppm (binary PPM: 8-bit RGB at native size), or
// with --vga-scale drawn with the VGA monitor's look at S times that size, or with
// --view as the inside view's virtual-screen panel shows it then (--tint: with what that
// refresh wrote and read tinted, as W shows it), or with --activity as its activity panel
// does.
// --key-at N puts Escape into the keyboard buffer when retrace N begins, as the page's
// ?key=N does; the run then goes on until the intro returns and prints "last N", the
// index of its last refresh. Exit status 1 if the intro ended before every index was
// composed.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "intro/facts.hpp"
#include "programs/tav.hpp"
#include "platform/host/inside/inside_view.hpp"
#include "platform/host/look/look.hpp"
#include "tests/support/intro_harness.hpp"

namespace {

bool write_ppm(const std::string& path, const platform::pc::Refresh& r) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", r.width, r.height);
  const bool ok = std::fwrite(r.rgb.data(), 1, r.rgb.size(), f) == r.rgb.size();
  return std::fclose(f) == 0 && ok;
}

platform::pc::Refresh vga_look(const platform::pc::Refresh& r, int scale) {
  platform::pc::Refresh out;
  out.width = r.width * scale;
  out.height = r.height * scale;
  std::vector<uint32_t> pixels(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  platform::host::VgaLook().draw(r, nullptr, platform::host::kRgbaBytes, pixels.data(),
                                 out.width * 4, out.width, out.height);
  for (uint32_t p : pixels)
    out.rgb.insert(out.rgb.end(), {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                   static_cast<uint8_t>(p >> 16)});
  return out;
}

// The virtual-screen panel of the inside view of `r`, noted refresh by refresh by `view`.
// The view draws only what changed since it last drew, so its canvas is kept between
// the refreshes asked for.
platform::pc::Refresh view_panel(platform::host::InspectView& view, platform::host::Canvas& canvas,
                                 const platform::host::Rect& panel, platform::pc::Machine& m,
                                 const platform::pc::Refresh& r) {
  view.show(m, r);
  view.draw(canvas);
  platform::pc::Refresh out;
  out.width = panel.w;
  out.height = panel.h;
  for (int y = panel.y; y < panel.y + panel.h; ++y)
    for (int x = panel.x; x < panel.x + panel.w; ++x) {
      const uint32_t p = canvas.pixels[static_cast<size_t>(y) * static_cast<size_t>(canvas.width) +
                                       static_cast<size_t>(x)];
      out.rgb.insert(out.rgb.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                     static_cast<uint8_t>(p)});
    }
  return out;
}

int usage() {
  std::fputs(
      "usage: web_reference [--key-at N] [--vga-scale S] [--view [--tint] | --activity] DIR "
      "INDEX...\n",
      stderr);
  return 2;
}

bool parse_index(const char* text, uint64_t& out) {
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return *text >= '0' && *text <= '9' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  uint64_t key_at = 0;
  bool press = false;
  if (arg < argc && std::string(argv[arg]) == "--key-at") {
    if (arg + 1 >= argc || !parse_index(argv[arg + 1], key_at)) return usage();
    press = true;
    arg += 2;
  }
  uint64_t vga_scale = 0;
  if (arg < argc && std::string(argv[arg]) == "--vga-scale") {
    if (arg + 1 >= argc || !parse_index(argv[arg + 1], vga_scale) || vga_scale < 2 ||
        vga_scale > 16)
      return usage();
    arg += 2;
  }
  const bool activity = arg < argc && std::string(argv[arg]) == "--activity";
  const bool view_panel_wanted = activity || (arg < argc && std::string(argv[arg]) == "--view");
  if (view_panel_wanted) ++arg;
  const platform::host::Rect panel =
      activity ? platform::host::view_layout::kActivity : platform::host::view_layout::kScreen;
  const bool tint =
      view_panel_wanted && !activity && arg < argc && std::string(argv[arg]) == "--tint";
  if (tint) ++arg;
  if (arg >= argc) return usage();
  const std::string dir = argv[arg++];
  std::set<uint64_t> wanted;
  for (; arg < argc; ++arg) {
    uint64_t index = 0;
    if (!parse_index(argv[arg], index)) return usage();
    wanted.insert(index);
  }
  if (wanted.empty()) return usage();

  test_support::HeadlessRun run;
  if (press) run.keys = {{key_at, tav::kEscapeKey}};
  bool failed = false;
  uint64_t last = 0;
  std::vector<platform::host::NamedArea> areas;
  for (const tav::ScreenArea& a : tav::kScreenAreas)
    areas.push_back({a.name, a.first_row, a.last_row, a.first_column, a.last_column});
  platform::host::InspectView view(areas);
  view.set_tint(tint);
  platform::host::Canvas canvas = platform::host::view_canvas();
  run.on_refresh = [&](const platform::pc::Refresh& r, platform::pc::Machine& m) {
    last = r.index;
    if (view_panel_wanted) {
      m.set_counting(true);
      m.set_touch_tracking(tint);
      view.note(m, false);
    }
    // Each refresh's own counts and bytes only, as the view gathers them, once its panel
    // has shown them.
    struct ClearRefresh {
      platform::pc::Machine& m;
      ~ClearRefresh() {
        m.activity() = {};
        if (platform::pc::TouchedBytes* t = m.touched()) t->clear();
      }
    } clear_refresh{m};
    if (wanted.count(r.index) == 0) return;
    char name[32];
    std::snprintf(name, sizeof name, "/%06llu.ppm", static_cast<unsigned long long>(r.index));
    const platform::pc::Refresh out = view_panel_wanted ? view_panel(view, canvas, panel, m, r)
                                      : vga_scale != 0  ? vga_look(r, static_cast<int>(vga_scale))
                                                        : r;
    if (!write_ppm(dir + name, out)) {
      std::fprintf(stderr, "web_reference: cannot write %s%s\n", dir.c_str(), name);
      failed = true;
    }
    wanted.erase(r.index);
    if (failed || (wanted.empty() && !press)) throw platform::pc::StopRun{};
  };
  if (test_support::run_intro_headless(run).finished)
    std::printf("last %llu\n", static_cast<unsigned long long>(last));
  if (!wanted.empty()) {
    std::fprintf(stderr, "web_reference: the intro ended before refresh %llu\n",
                 static_cast<unsigned long long>(*wanted.begin()));
    return 1;
  }
  return failed ? 1 : 0;
}
