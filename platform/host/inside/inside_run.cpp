#include "platform/host/inside/inside_run.hpp"

#include <deque>
#include <exception>
#include <optional>

#include "platform/host/inside/inside_controller.hpp"
#include "platform/host/run/pacer.hpp"
#include "platform/host/run/run_steps.hpp"
#include "platform/pc/machine.hpp"
#include "platform/pc/stepped_run.hpp"

namespace platform::host {

namespace {

// While paused the window is looked at this often: it answers at once and costs nothing.
constexpr int64_t kPausedPollNs = 20'000'000;

double now_ms() {
  return static_cast<double>(monotonic_ns()) * 1e-6;
}

// The program runs on a stack of its own and stops at every refresh (stepped_run.hpp),
// so the window's rules run between its refreshes and going back is a step of the run,
// not a new one.
class InspectRun {
 public:
  InspectRun(const Options& options, const RunSetup& setup)
      : options_(options), setup_(setup), display_(*setup.display), controller_(now_ms) {
    controller_.open(setup.areas);
  }

  int run() {
    try {
      pc::SteppedRun run(setup_.program, [this](pc::Machine& m) { prepare(m); });
      // --from: the window opens paused there, having passed the refreshes before it
      // as a click ahead on the strip does, so that the strip has their marks.
      if (options_.from > 0) controller_.go_to(options_.from);
      controller_.power_on(run.machine());
      for (const pc::Refresh* r = run.next(); r;) r = on_refresh(run, *r);
      return 0;
    } catch (const pc::StopRun& stop) {
      if (stop.status > 128 && setup_.report)
        setup_.report(interrupted_message(stop.status, refreshes_));
      return stop.status;
    } catch (const std::exception& e) {
      if (setup_.report) setup_.report(std::string("internal error: ") + e.what());
      return 1;
    }
  }

 private:
  void prepare(pc::Machine& machine) {
    machine.set_log_sink([this](const std::string& m) {
      if (setup_.report) setup_.report(m);
    });
    // A key at a refresh is the machine's own, and so part of every checkpoint; one at a
    // time is given at the refresh it falls in, as a key of the window is.
    const auto key_at = options_.effective_key_at();
    if (key_at && key_at->refresh) machine.schedule_key(*key_at->refresh, options_.key);
    time_key_pending_ = key_at && key_at->time_ps;
  }

  // The refresh the run stands at; the next one to handle.
  const pc::Refresh* on_refresh(pc::SteppedRun& run, const pc::Refresh& r) {
    stop_if_signalled();
    refreshes_ = r.index + 1;
    pc::Machine& machine = run.machine();
    if (time_key_pending_ && machine.now_ps() >= *options_.effective_key_at()->time_ps) {
      run.give_key(options_.key);
      time_key_pending_ = false;
    }
    // On the way to a refresh ahead that the strip was set to: nothing to show.
    if (controller_.arrive(machine, r) == Arrival::passed) return run.next();
    controller_.show(machine, r);
    if (controller_.paced()) {
      pacer_.set_stretch(1 / controller_.speed());
      sleep_or_stop(pacer_.due(machine.now_ps(), monotonic_ns()));
    }
    for (bool first = true;; first = false) {
      if (!first) sleep_or_stop(monotonic_ns() + kPausedPollNs);
      const auto back_to = take_events(run, r);
      if (back_to) {
        // The pacer starts again from the refresh gone back to.
        pacer_ = WindowPacer{};
        return run.go_to(*back_to);
      }
      canvas_.changed.clear();
      controller_.draw(canvas_);
      display_.show_canvas(canvas_);
      if (!controller_.holds()) break;
    }
    if (options_.refreshes && r.index + 1 >= *options_.refreshes) throw pc::StopRun{0};
    return run.next();
  }

  // The host's events since the last look, as the controller's commands; the refresh to
  // go back to, if one says so. Every press counts: one that steps or goes back ends the
  // look, and those after it wait for the refresh it leads to.
  std::optional<uint64_t> take_events(pc::SteppedRun& run, const pc::Refresh& r) {
    if (waiting_.empty()) {
      const Display::Events events = look_at_window(display_, r, options_, setup_.report);
      // -1, -1: the pointer did not move.
      if (events.pointer_x >= 0 || events.pointer_y >= 0) {
        pointer_x_ = events.pointer_x;
        pointer_y_ = events.pointer_y;
      }
      for (const auto& [x, y] : events.clicks) controller_.click(x, y);
      controller_.point(pointer_x_, pointer_y_, events.held);
      controller_.wheel(pointer_x_, pointer_y_, events.wheel);
      if (const auto back_to = controller_.scrub(r)) return back_to;
      waiting_.assign(events.presses.begin(), events.presses.end());
    }
    while (!waiting_.empty()) {
      const Display::Press p = waiting_.front();
      waiting_.pop_front();
      if (const auto c = view_command(p.usage)) {
        if (const auto back_to = controller_.command(*c, r)) return back_to;
        if (c == ViewCommand::step || c == ViewCommand::step_frame) break;
        continue;
      }
      // The run keeps the keystroke, to give it again at this refresh after going back.
      if (p.word != 0 && run.give_key(p.word) && controller_.view()) controller_.view()->note_key();
    }
    return std::nullopt;
  }

  const Options& options_;
  const RunSetup& setup_;
  Display& display_;
  InsideController controller_;
  Canvas canvas_ = view_canvas();
  WindowPacer pacer_;
  uint64_t refreshes_ = 0;              // of the program's run now going, up to the one shown
  std::deque<Display::Press> waiting_;  // presses for the refreshes to come
  bool time_key_pending_ = false;
  int pointer_x_ = -1, pointer_y_ = -1;  // over the canvas, as last seen
};

}  // namespace

int run_inspect(const Options& options, const RunSetup& setup) {
  InspectRun inspect(options, setup);
  return inspect.run();
}

}  // namespace platform::host
