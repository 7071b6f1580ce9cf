#include "platform/host/inside/inside_run.hpp"

#include <exception>
#include <optional>

#include "platform/host/inside/inside_controller.hpp"
#include "platform/host/run/pacer.hpp"
#include "platform/host/run/run_steps.hpp"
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
        if (stop.status > 128 && setup_.report)
          setup_.report(interrupted_message(stop.status, refreshes_));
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
    ScriptedKey key(options_, machine);
    controller_.power_on(machine);
    pacer_ = WindowPacer{};
    machine.set_refresh_sink([&](const pc::Refresh& r) { on_refresh(machine, key, r); });
    setup_.program();
    machine.set_refresh_sink({});
  }

  void on_refresh(pc::Machine& machine, ScriptedKey& key, const pc::Refresh& r) {
    stop_if_signalled();
    refreshes_ = r.index + 1;
    key.give_when_due(machine);
    if (controller_.arrive(machine, r) == Arrival::passed) return;
    controller_.show(machine, r);
    if (controller_.paced()) {
      pacer_.set_stretch(1 / controller_.speed());
      sleep_or_stop(pacer_.due(machine.now_ps(), monotonic_ns()));
    }
    for (bool first = true;; first = false) {
      if (!first) sleep_or_stop(monotonic_ns() + kPausedPollNs);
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
    const Display::Events events = look_at_window(display_, r, options_, setup_.report);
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
  uint64_t refreshes_ = 0;  // of the program's run now going, up to the one shown
};

}  // namespace

int run_inspect(const Options& options, const RunSetup& setup) {
  InspectRun inspect(options, setup);
  return inspect.run();
}

}  // namespace platform::host
