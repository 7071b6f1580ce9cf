// web/: the browser page. Its host (here), its pacing (pacer.hpp), the page's pixel and
// modifier formats (rgba.hpp, keymap.hpp), the page itself (index.html), its side in the
// program's worker (page_worker.js) and the one-file form of it (one_file_loader.js,
// one_file_page.cmake).
//
// The web page's host: a program on the emulated PC, its refreshes on a canvas at the
// browser's frames, the page's keys, taps and clicks into the keyboard buffer.
//
// A program's entry is a blocking loop, as it was on the real machine. Built with
// Asyncify, it runs as a fiber that hands over every refresh (platform/pc/stepped_run.hpp),
// and this side, between two refreshes, may await the browser's next frame: its call
// stack is saved, the browser paints and handles events, and the stack is put back when
// the frame's callback resolves. All of this runs in a worker, off
// the page's main thread: the page (index.html) owns the DOM and hands the worker its
// canvases; this side calls the worker's `tav` object (page_worker.js):
//   tav.present(rgba, width, height, index, vga, top, bottom)
//                                            put a refresh on the canvas (rows top to
//                                            bottom changed since the last), drawn
//                                            sharp or with the VGA monitor's look
//   tav.lookScale(width, height)             the whole scale to draw the look at for a
//                                            picture of that size, 0 for sharp pixels
//   await tav.frame()                        the next animation frame's timestamp
//   tav.nextKey(buffer, size)                the oldest queued key: KeyboardEvent.code
//                                            into the buffer, modifiers returned; -1 none
//   await tav.hold(index)                    test mode: wait until the test resumes
//   tav.holds(index), tav.keyAt(), tav.fast()  test mode's URL parameters
//   await tav.ended()                        end state until the visitor starts again
//   tav.inspect()                            the inside view is asked for (#inspect)
//   tav.from()                               the refresh the view opens paused at
//                                            (#inspect&r=N), -1 for none
//   tav.presentView(rgba, width, height, index, x, y, w, h, paused)
//                                            put the view's canvas on the page; only the
//                                            rectangle x, y, w, h changed
//   tav.pointer(), tav.nextClick()           where the pointer is over the view, its clicks
//
// Going back in the inside view puts a checkpoint of the run (the machine, the program's
// unwound frames and its statics) in place and runs on from there, unseen, to the
// refresh wanted.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/inside/inside_controller.hpp"
#include "platform/host/keys/keys.hpp"
#include "platform/host/look/look.hpp"
#include "platform/host/web/keymap.hpp"
#include "platform/host/web/pacer.hpp"
#include "platform/host/web/page.hpp"
#include "platform/host/web/rgba.hpp"
#include "platform/pc/machine.hpp"
#include "platform/pc/stepped_run.hpp"

EM_JS(void, page_present,
      (const uint8_t* rgba, int width, int height, double index, int vga, int top, int bottom), {
        tav.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, index,
                    Boolean(vga), top, bottom);
      });
EM_JS(int, page_look_scale, (int width, int height), { return tav.lookScale(width, height); });
EM_ASYNC_JS(double, page_frame, (), { return await tav.frame(); });
EM_JS(double, page_now, (), { return performance.now(); });
EM_JS(void, page_title, (const char* title), { tav.title(UTF8ToString(title)); });
// How long the last going back took and what the checkpoints then held, for whoever
// measures the page (read in the worker).
EM_JS(void, page_went_back, (double ms, double bytes),
      { globalThis.tavWentBack = {ms : ms, checkpointBytes : bytes}; });
EM_JS(int, page_next_key, (char* buffer, int size), {
  const key = tav.nextKey();
  if (!key) return -1;
  stringToUTF8(key.code, buffer, size);
  return key.modifiers;
});
EM_JS(int, page_holds, (double index), { return tav.holds(index) ? 1 : 0; });
EM_ASYNC_JS(void, page_hold, (double index), { await tav.hold(index); });
EM_JS(double, page_key_at, (), { return tav.keyAt(); });
EM_JS(int, page_fast, (), { return tav.fast() ? 1 : 0; });
EM_ASYNC_JS(void, page_ended, (), { await tav.ended(); });
EM_JS(int, page_inspect, (), { return tav.inspect() ? 1 : 0; });
EM_JS(double, page_from, (), { return tav.from(); });
EM_JS(void, page_present_view,
      (const uint8_t* rgba, int width, int height, double index, int x, int y, int w, int h,
       int paused),
      {
        tav.presentView(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, index, x,
                        y, w, h, Boolean(paused));
      });
// Where the pointer is, whether its button is down, the wheel's notches since the last look.
EM_JS(void, page_pointer, (int* xy), {
  const p = tav.pointer();
  HEAP32[xy >> 2] = p[0];
  HEAP32[(xy >> 2) + 1] = p[1];
  HEAP32[(xy >> 2) + 2] = tav.held() ? 1 : 0;
  HEAP32[(xy >> 2) + 3] = tav.takeWheel();
});
EM_JS(int, page_next_click, (int* xy), {
  const c = tav.nextClick();
  if (!c) return 0;
  HEAP32[xy >> 2] = c[0];
  HEAP32[(xy >> 2) + 1] = c[1];
  return 1;
});

namespace platform::host::web {
namespace {

using platform::host::kRgbaBytes;
using platform::host::VgaLook;
using platform::pc::Machine;
using platform::pc::Refresh;
using platform::pc::SteppedRun;

// If the machine is slower than real time it never finds a refresh ahead of the clock;
// it still lets the browser paint and take events this often.
constexpr double kMaxRunMs = 30;

double page_now_ms() {
  return page_now();
}

// What outlives one run of the program: the inside view's controller (where going back
// is to stop), and the view's canvas with the same in the page's byte order.
struct AcrossRuns {
  const Program* program = nullptr;
  InsideController controller{page_now_ms};
  Canvas canvas;
  std::vector<uint8_t> rgba;
};

class Host {
 public:
  Host(SteppedRun& run, AcrossRuns& kept)
      : run_(run),
        machine_(run.machine()),
        kept_runs_(kept),
        controller_(kept.controller),
        fast_(page_fast() != 0) {
    frame_ms_ = page_now();
    pacer_.set_speed(controller_.speed(), machine_.now_ps(), frame_ms_);
    follow_inspect(0);
    controller_.power_on(machine_);
  }

  // The program's run until it returns; a link to a moment goes to `from` first.
  void run(std::optional<uint64_t> from) {
    const Refresh* r = from ? run_.go_to(*from) : run_.next();
    while (r) r = on_refresh(*r);
    present();
  }

 private:
  // The clock is the time of the frame the machine is running in, not the time the work
  // has reached: what is due is decided once per frame, so no frame shows a refresh that
  // only came due while the one before it was being computed.
  const Refresh* on_refresh(const Refresh& r) {
    const Arrival arrival = controller_.arrive(machine_, r);
    if (arrival == Arrival::passed) {
      follow_inspect(r.index + 1);
      return run_.next();
    }
    if (arrival == Arrival::arrived) {
      frame_ms_ = page_now();
      pacer_.anchor(machine_.now_ps(), frame_ms_);
    }
    const int64_t t = machine_.now_ps();
    pacer_.drop_lag(t, frame_ms_);
    // Frames pass, showing what is due, until this refresh is due too. Faster than real
    // time (a test's captures), the machine only stops for the browser now and then.
    const bool frame_step = controller_.frame_step();
    while (!frame_step &&
           ((!fast_ && !pacer_.is_due(t, frame_ms_)) || page_now() - frame_ms_ > kMaxRunMs)) {
      present();
      frame_ms_ = page_frame();
      if (const auto to = take_keys(r)) return go_back(*to);
    }
    keep(r);
    if (page_holds(static_cast<double>(r.index))) {
      present();
      page_hold(static_cast<double>(r.index));
      frame_ms_ = page_now();
      pacer_.anchor(t, frame_ms_);
      if (const auto to = take_keys(r)) return go_back(*to);
    }
    // Paused, by the Pause key or in the inside view: the browser's frames go on, the
    // machine waits.
    if (pause_key_ || (controller_.paused() && !frame_step)) {
      while (pause_key_ || controller_.holds()) {
        present();
        frame_ms_ = page_frame();
        if (const auto to = take_keys(r)) return go_back(*to);
      }
      frame_ms_ = page_now();
      pacer_.anchor(t, frame_ms_);
    }
    return run_.next();
  }

  const Refresh* go_back(uint64_t index) {
    const double started = page_now();
    const Refresh* r = run_.go_to(index);
    page_went_back(page_now() - started, static_cast<double>(run_.checkpoint_bytes()));
    return r;
  }

  void keep(const Refresh& r) {
    kept_ = r;
    shown_ = false;
    if (controller_.view()) view_shown_ = false;
    controller_.show(machine_, r);
  }

  // The view on or off as the page asks; the counts cost the machine a slower path for
  // every access, so they run only for the view, and going back only for the refresh
  // gone to and those its strip has no marks of.
  void follow_inspect(uint64_t next) {
    const bool want = page_inspect() != 0;
    if (want && !controller_.view()) {
      std::vector<NamedArea> areas;
      for (size_t i = 0; i < kept_runs_.program->area_count; ++i) {
        const ScreenArea& a = kept_runs_.program->areas[i];
        areas.push_back({a.name, a.first_row, a.last_row, a.first_column, a.last_column});
      }
      controller_.open(std::move(areas));
    } else if (!want && controller_.view()) {
      controller_.close();
      shown_ = false;
    }
    if (controller_.view() && canvas_.pixels.empty()) {
      canvas_ = view_canvas();
      view_rgba_.resize(canvas_.pixels.size() * 4);
    }
    controller_.count_for(machine_, next);
  }

  void present() {
    if (controller_.view()) {
      present_view();
      return;
    }
    if (kept_.rgb.empty()) return;
    const int scale = page_look_scale(kept_.width, kept_.height);
    if (shown_ && scale == shown_scale_) return;
    const int width = kept_.width * std::max(scale, 1), height = kept_.height * std::max(scale, 1);
    rgba_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    RowRange rows{0, height};
    if (scale > 0) {
      // Only the rows drawn again go to the canvas, as with sharp pixels.
      const auto drawn =
          look_.draw(kept_, shown_scale_ == scale ? &presented_ : nullptr, kRgbaBytes,
                     reinterpret_cast<uint32_t*>(rgba_.data()), width * 4, width, height);
      rows = drawn.empty() ? RowRange{} : RowRange{drawn.front().first, drawn.back().last};
    } else {
      // Sharp pixels on the canvas already: only the rows that changed go to it.
      const bool known =
          shown_scale_ == 0 && presented_.width == kept_.width && presented_.height == kept_.height;
      rows = update_rgba(kept_, known ? &presented_ : nullptr, rgba_.data());
    }
    page_present(rgba_.data(), width, height, static_cast<double>(kept_.index), scale > 0,
                 rows.first, rows.last);
    presented_ = kept_;
    shown_scale_ = scale;
    shown_ = true;
  }

  // The view's canvas, only the part drawn since the last time.
  void present_view() {
    controller_.draw(canvas_);
    if (canvas_.changed.empty() && view_shown_) return;
    int x0 = canvas_.width, y0 = canvas_.height, x1 = 0, y1 = 0;
    for (const Rect& r : canvas_.changed) {
      x0 = std::min(x0, r.x);
      y0 = std::min(y0, r.y);
      x1 = std::max(x1, r.x + r.w);
      y1 = std::max(y1, r.y + r.h);
    }
    if (!view_shown_) {
      x0 = y0 = 0;
      x1 = canvas_.width;
      y1 = canvas_.height;
    }
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const size_t i =
            static_cast<size_t>(y) * static_cast<size_t>(canvas_.width) + static_cast<size_t>(x);
        const uint32_t p = canvas_.pixels[i];
        uint8_t* out = &view_rgba_[i * 4];
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
        out[3] = 0xFF;
      }
    page_present_view(view_rgba_.data(), canvas_.width, canvas_.height,
                      static_cast<double>(controller_.view()->shown_index()), x0, y0, x1 - x0,
                      y1 - y0, controller_.paused());
    view_shown_ = true;
  }

  // The page's events since the last look; the refresh to go back to, if one says so.
  std::optional<uint64_t> take_keys(const Refresh& r) {
    follow_inspect(r.index + 1);
    if (controller_.view()) {
      int xy[4];
      // The presses first, then where the pointer is now: a drag between two looks goes
      // from where the button went down to here.
      while (page_next_click(xy) != 0) controller_.click(xy[0], xy[1]);
      page_pointer(xy);
      controller_.point(xy[0], xy[1], xy[2] != 0);
      controller_.wheel(xy[0], xy[1], xy[3]);
      if (const auto to = controller_.scrub(r)) return to;
    }
    // Every press counts: while a step is on its way, the keys after it stay queued for
    // the refreshes it leads to, or quick presses would collapse into one step.
    const auto stepping = [this] { return controller_.paused() && !controller_.holds(); };
    char code[32];
    for (int modifiers; !stepping() && (modifiers = page_next_key(code, sizeof code)) >= 0;) {
      const std::string_view c = code;
      // As a PC's BIOS has it, Pause holds the program until the next key, which goes
      // no further.
      if (pause_key_) {
        pause_key_ = false;
        continue;
      }
      if (!controller_.view() && c == "Pause") {
        pause_key_ = true;
        continue;
      }
      const KeyRow* row = key_by_code(c);
      if (!row) continue;
      if (const auto command = controller_.command_for(row->usage)) {
        const double speed = controller_.speed();
        if (const auto to = controller_.command(*command, r)) return to;
        if (controller_.speed() != speed)
          pacer_.set_speed(controller_.speed(), machine_.now_ps(), frame_ms_);
        continue;
      }
      // The run keeps the keystroke, to give it again at this refresh after going back.
      const auto word = bios_key_word(*row, page_modifiers(static_cast<unsigned>(modifiers)));
      if (word && run_.give_key(*word) && controller_.view()) controller_.view()->note_key();
    }
    return std::nullopt;
  }

  SteppedRun& run_;
  Machine& machine_;
  AcrossRuns& kept_runs_;
  InsideController& controller_;
  const bool fast_;
  PagePacer pacer_;
  double frame_ms_ = 0;
  Refresh kept_;       // the refresh to show next
  Refresh presented_;  // the one on the canvas
  VgaLook look_;
  int shown_scale_ = -1;  // of the look on the canvas, 0 for sharp pixels
  std::vector<uint8_t> rgba_;
  bool shown_ = true;
  Canvas& canvas_ = kept_runs_.canvas;
  std::vector<uint8_t>& view_rgba_ = kept_runs_.rgba;
  bool view_shown_ = false;  // a new run's first picture of the view is sent whole
  bool pause_key_ = false;   // the plain page's Pause key holds the machine
};

AcrossRuns across;

}  // namespace

int run_page(const Program& program) {
  across.program = &program;
  page_title(program.shown_title());
  // A link to a moment: the first run goes there unseen and pauses.
  std::optional<uint64_t> from;
  if (page_inspect() != 0 && page_from() >= 0) {
    from = static_cast<uint64_t>(page_from());
    across.controller.go_to(*from);
  }
  // Every run is a fresh power-on: nothing of the last one is kept.
  for (;;) {
    const double key_at = page_key_at();
    // The entry in a lambda: a function pointer in the std::function would bring the
    // C++ run-time's type information for pointers into the module, some 5 KB.
    SteppedRun run([&program] { program.entry(); },
                   [&](Machine& m) {
                     if (key_at >= 0) m.schedule_key(static_cast<uint64_t>(key_at), program.key);
                   });
    Host(run, across).run(std::exchange(from, std::nullopt));
    page_ended();
    across.controller.forget();
  }
}

}  // namespace platform::host::web
