#include "platform/host/inside/inside_run.hpp"

#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>

#include "platform/host/inside/inside_controller.hpp"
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

// While paused the window is looked at this often: it answers at once and costs nothing.
constexpr int64_t kPausedPollNs = 20'000'000;

double now_ms() {
  return static_cast<double>(monotonic_ns()) * 1e-6;
}

class InspectRun {
 public:
  InspectRun(const Options& options, const RunSetup& setup)
      : options_(options), setup_(setup), display_(*setup.display), controller_(now_ms) {
    controller_.open(setup.areas);
  }

  int run() {
    for (;;) {
      try {
        run_once();
        return 0;
      } catch (const Rewind&) {
        // The controller knows where to stop; the next run goes there.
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
    const auto key_at = options_.effective_key_at();
    if (key_at && key_at->refresh) machine.schedule_key(*key_at->refresh, options_.key);
    time_key_pending_ = key_at && key_at->time_ps;
    controller_.power_on(machine);
    pacer_ = WindowPacer{};
    machine.set_refresh_sink([&](const pc::Refresh& r) { on_refresh(machine, r); });
    setup_.program();
    machine.set_refresh_sink({});
  }

  void on_refresh(pc::Machine& machine, const pc::Refresh& r) {
    if (const int sig = pending_stop_signal()) throw pc::StopRun{status_for_signal(sig)};
    if (time_key_pending_ && machine.now_ps() >= *options_.effective_key_at()->time_ps) {
      machine.push_key(options_.key);
      time_key_pending_ = false;
    }
    if (controller_.arrive(machine, r) == Arrival::passed) return;
    controller_.show(machine, r);
    if (controller_.paced()) {
      pacer_.set_stretch(1 / controller_.speed());
      if (!sleep_until(pacer_.due(machine.now_ps(), monotonic_ns())))
        throw pc::StopRun{status_for_signal(pending_stop_signal())};
    }
    for (bool first = true;; first = false) {
      if (!first && !sleep_until(monotonic_ns() + kPausedPollNs))
        throw pc::StopRun{status_for_signal(pending_stop_signal())};
      take_events(machine, r);
      canvas_.changed.clear();
      controller_.draw(canvas_);
      display_.show_canvas(canvas_);
      if (!controller_.holds()) break;
    }
    if (options_.refreshes && r.index + 1 >= *options_.refreshes) throw pc::StopRun{0};
  }

  // The host's events since the last look, as the controller's commands.
  void take_events(pc::Machine& machine, const pc::Refresh& r) {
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
    // -1, -1: the pointer did not move.
    if (events.pointer_x >= 0 || events.pointer_y >= 0)
      controller_.point(events.pointer_x, events.pointer_y);
    for (const auto& [x, y] : events.clicks) controller_.click(x, y);
    for (const Display::Press& p : events.presses) {
      const auto word = p.word != 0 ? std::optional<uint16_t>(p.word) : std::nullopt;
      if (const auto back_to = controller_.press(machine, p.usage, word, r)) throw Rewind{*back_to};
    }
  }

  const Options& options_;
  const RunSetup& setup_;
  Display& display_;
  InsideController controller_;
  Canvas canvas_ = view_canvas();
  WindowPacer pacer_;
  bool time_key_pending_ = false;
};

}  // namespace

int run_inspect(const Options& options, const RunSetup& setup) {
  InspectRun inspect(options, setup);
  return inspect.run();
}

}  // namespace platform::host
