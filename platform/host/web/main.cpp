// The web page's host: the intro on the emulated PC, its refreshes on a canvas at the
// browser's frames, the page's keys, taps and clicks into the keyboard buffer.
//
// tav::main is a blocking loop, as it was on the real machine. Built with Asyncify, the
// refresh sink may await the browser's next frame in the middle of it: the whole call
// stack down from tav::main is saved, the browser paints and handles events, and the
// stack is put back when the frame's callback resolves. The page (index.html) owns the
// DOM; this side calls its `tav` object:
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
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "intro/facts.hpp"
#include "intro/tav.hpp"
#include "platform/host/look.hpp"
#include "platform/host/web/keymap.hpp"
#include "platform/host/web/pacer.hpp"
#include "platform/host/web/rgba.hpp"
#include "platform/pc/machine.hpp"

EM_JS(void, page_present,
      (const uint8_t* rgba, int width, int height, double index, int vga, int top, int bottom), {
        tav.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, index,
                    Boolean(vga), top, bottom);
      });
EM_JS(int, page_look_scale, (int width, int height), { return tav.lookScale(width, height); });
EM_ASYNC_JS(double, page_frame, (), { return await tav.frame(); });
EM_JS(double, page_now, (), { return performance.now(); });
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

namespace platform::host::web {
namespace {

using platform::host::kRgbaBytes;
using platform::host::VgaLook;
using platform::pc::Machine;
using platform::pc::Refresh;

// If the machine is slower than real time it never finds a refresh ahead of the clock;
// it still lets the browser paint and take events this often.
constexpr double kMaxRunMs = 30;

class Host {
 public:
  explicit Host(Machine& machine) : machine_(machine), fast_(page_fast() != 0) {
    frame_ms_ = page_now();
    pacer_.anchor(machine_.now_ps(), frame_ms_);
    const double key_at = page_key_at();
    if (key_at >= 0) machine_.schedule_key(static_cast<uint64_t>(key_at), tav::kEscapeKey);
    machine_.set_refresh_sink([this](const Refresh& r) { on_refresh(r); });
  }

  // The intro has returned: the last refresh stays on the canvas beneath the end state.
  void finish() { present(); }

 private:
  // The clock is the time of the frame the machine is running in, not the time the work
  // has reached: what is due is decided once per frame, so no frame shows a refresh that
  // only came due while the one before it was being computed.
  void on_refresh(const Refresh& r) {
    const int64_t t = machine_.now_ps();
    pacer_.drop_lag(t, frame_ms_);
    // Frames pass, showing what is due, until this refresh is due too. Faster than real
    // time (a test's captures), the machine only stops for the browser now and then.
    while ((!fast_ && !pacer_.is_due(t, frame_ms_)) || page_now() - frame_ms_ > kMaxRunMs) {
      present();
      frame_ms_ = page_frame();
      take_keys();
    }
    keep(r);
    if (page_holds(static_cast<double>(r.index))) {
      present();
      page_hold(static_cast<double>(r.index));
      frame_ms_ = page_now();
      pacer_.anchor(t, frame_ms_);
      take_keys();
    }
  }

  void keep(const Refresh& r) {
    kept_ = r;
    shown_ = false;
  }

  // The look is drawn here, once per browser frame at most, and only over the rows
  // that changed since the last picture drawn with it.
  void present() {
    if (kept_.rgb.empty()) return;
    const int scale = page_look_scale(kept_.width, kept_.height);
    if (shown_ && scale == shown_scale_) return;
    const int width = kept_.width * std::max(scale, 1), height = kept_.height * std::max(scale, 1);
    rgba_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    RowRange rows{0, height};
    if (scale > 0) {
      look_.draw(kept_, shown_scale_ == scale ? &presented_ : nullptr, kRgbaBytes,
                 reinterpret_cast<uint32_t*>(rgba_.data()), width * 4, width, height);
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

  void take_keys() {
    char code[32];
    for (int modifiers; (modifiers = page_next_key(code, sizeof code)) >= 0;) {
      const uint16_t key = bios_key_word(code, static_cast<unsigned>(modifiers));
      if (key != 0) machine_.push_key(key);  // a full buffer drops it, as the BIOS beeps
    }
  }

  Machine& machine_;
  const bool fast_;
  PagePacer pacer_;
  double frame_ms_ = 0;
  Refresh kept_;       // the refresh to show next
  Refresh presented_;  // the one on the canvas
  VgaLook look_;
  int shown_scale_ = -1;  // of the look on the canvas, 0 for sharp pixels
  std::vector<uint8_t> rgba_;
  bool shown_ = true;
};

void run_once() {
  Machine machine;
  pc::MachineScope scope(machine);
  Host host(machine);
  tav::main();
  host.finish();
}

}  // namespace
}  // namespace platform::host::web

int main() {
  // Every run is a fresh power-on: nothing of the last one is kept.
  for (;;) {
    platform::host::web::run_once();
    page_ended();
  }
}
