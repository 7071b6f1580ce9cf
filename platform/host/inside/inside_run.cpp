#include "platform/host/inside/inside_run.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <map>
#include <optional>

#include "platform/host/inside/inside_view.hpp"
#include "platform/host/keys/keys.hpp"
#include "platform/host/record/record_error.hpp"
#include "platform/host/record/screenshot.hpp"
#include "platform/host/run/pacer.hpp"
#include "platform/host/run/signals.hpp"
#include "platform/pc/machine.hpp"

namespace platform::host {

namespace {

// Thrown through the program to run it again from power-on up to refresh `to`.
struct Rewind {
  uint64_t to;
};

constexpr const char* kSpeedNames[] = {"x1/4", "x1", "x4"};
constexpr double kSpeeds[] = {0.25, 1, 4};
// While paused the window is looked at this often: it answers at once and costs nothing.
constexpr int64_t kPausedPollNs = 20'000'000;

class Session {
 public:
  Session(const Options& options, const RunSetup& setup)
      : options_(options), setup_(setup), display_(*setup.display), view_(setup.areas) {}

  int run() {
    for (;;) {
      try {
        run_once();
        return 0;
      } catch (const Rewind& rewind) {
        hold_at_ = rewind.to;
        rewind_started_ns_ = monotonic_ns();
      } catch (const pc::StopRun& stop) {
        return stop.status;
      } catch (const std::exception& e) {
        if (setup_.report) setup_.report(std::string("internal error: ") + e.what());
        return 1;
      }
    }
  }

 private:
  void run_once() {
    pc::Machine machine;
    pc::MachineScope scope(machine);
    machine.set_log_sink([this](const std::string& m) {
      if (setup_.report) setup_.report(m);
    });
    counting(machine, 0);
    const auto key_at = options_.effective_key_at();
    if (key_at && key_at->refresh) machine.schedule_key(*key_at->refresh, options_.key);
    time_key_pending_ = key_at && key_at->time_ps;
    view_.restart();
    pacer_ = WindowPacer{};
    machine.set_refresh_sink([&](const pc::Refresh& r) { on_refresh(machine, r); });
    setup_.program();
    machine.set_refresh_sink({});
  }

  void on_refresh(pc::Machine& machine, const pc::Refresh& r) {
    if (const int sig = pending_stop_signal()) throw pc::StopRun{status_for_signal(sig)};
    // The keys given before, each at its refresh, as they came then.
    bool key_given = false;
    const auto range = given_.equal_range(r.index);
    for (auto it = range.first; it != range.second; ++it) {
      machine.push_key(it->second);
      key_given = true;
    }
    if (time_key_pending_ && machine.now_ps() >= *options_.effective_key_at()->time_ps) {
      machine.push_key(options_.key);
      time_key_pending_ = false;
    }
    view_.note(machine, key_given);
    if (hold_at_ && r.index < *hold_at_) {
      machine.activity() = {};
      counting(machine, r.index + 1);
      return;
    }
    if (hold_at_) {
      hold_at_.reset();
      paused_ = true;
      frame_from_.reset();
      char note[64];
      std::snprintf(note, sizeof note, "back in %.1f ms",
                    static_cast<double>(monotonic_ns() - rewind_started_ns_) * 1e-6);
      note_ = note;
    }
    view_.show(machine, r);
    machine.activity() = {};

    // Down runs on, unpaced, to the next half shown.
    const bool frame_step = frame_from_ && r.start_address == *frame_from_;
    if (!frame_step) frame_from_.reset();
    if (!paused_ && !frame_step) {
      pacer_.set_stretch(1 / kSpeeds[speed_]);
      if (!sleep_until(pacer_.due(machine.now_ps(), monotonic_ns())))
        throw pc::StopRun{status_for_signal(pending_stop_signal())};
    }
    for (bool first = true;; first = false) {
      if (!first && !sleep_until(monotonic_ns() + kPausedPollNs))
        throw pc::StopRun{status_for_signal(pending_stop_signal())};
      const bool go_on = take_events(machine, r);
      present();
      if (go_on || frame_step) break;
    }
    if (options_.refreshes && r.index + 1 >= *options_.refreshes) throw pc::StopRun{0};
  }

  // The counts cost the machine a slower path for every access: going back, they are
  // needed only for the refreshes the strip will show.
  void counting(pc::Machine& machine, uint64_t next) {
    machine.set_counting(!hold_at_ || next + view_layout::kStripSlots >= *hold_at_);
  }

  // The host's events since the last look; true when the program may go on.
  bool take_events(pc::Machine& machine, const pc::Refresh& r) {
    Display::Events events;
    display_.poll(events);
    if (events.closed) throw pc::StopRun{0};
    // F12 as in the plain window: the refresh on screen, a failure only said.
    if (events.screenshot && setup_.report) {
      try {
        setup_.report("wrote " +
                      write_screenshot(options_.shots.value_or(""), r, std::time(nullptr)));
      } catch (const RecordError& e) {
        setup_.report(e.what());
      }
    }
    if (events.pointer_x >= 0 || events.pointer_y >= 0)
      view_.point(events.pointer_x, events.pointer_y);
    for (const auto& [x, y] : events.clicks) view_.click(x, y);
    bool step = false;
    for (const Display::Press& p : events.presses) {
      switch (p.usage) {
        case hid::pause:
        case hid::space:
          paused_ = !paused_;
          note_.clear();
          break;
        case hid::right:
          paused_ = true;
          step = true;
          break;
        case hid::down:
          paused_ = true;
          frame_from_ = r.start_address;
          step = true;
          break;
        case hid::left:
          if (r.index > 0) throw Rewind{r.index - 1};
          break;
        case hid::page_up: {
          const auto second = static_cast<uint64_t>(std::lround(r.rate_hz));
          throw Rewind{r.index > second ? r.index - second : 0};
        }
        case hid::minus:
        case hid::keypad_minus:
          if (speed_ > 0) --speed_;
          break;
        case hid::equals:
        case hid::keypad_plus:
          if (speed_ < 2) ++speed_;
          break;
        default:
          // Into the keyboard buffer now, and again at this refresh in every run after.
          if (p.word != 0 && machine.push_key(p.word)) {
            given_.emplace(r.index, p.word);
            view_.note_key();
          }
      }
    }
    return !paused_ || step;
  }

  void present() {
    ViewStatus status;
    status.paused = paused_;
    status.speed = kSpeedNames[speed_];
    status.note = note_;
    view_.set_status(status);
    canvas_.changed.clear();
    view_.draw(canvas_);
    display_.show_canvas(canvas_);
  }

  const Options& options_;
  const RunSetup& setup_;
  Display& display_;
  InspectView view_;
  Canvas canvas_ = view_canvas();
  WindowPacer pacer_;
  std::multimap<uint64_t, uint16_t> given_;  // keystrokes by the refresh they entered at
  std::optional<uint64_t> hold_at_;          // going back: run to this refresh, then pause
  std::optional<uint16_t> frame_from_;       // Down: on until another start address
  int64_t rewind_started_ns_ = 0;
  bool time_key_pending_ = false;
  bool paused_ = false;
  int speed_ = 1;
  std::string note_;
};

}  // namespace

int run_inspect(const Options& options, const RunSetup& setup) {
  Session session(options, setup);
  return session.run();
}

}  // namespace platform::host
