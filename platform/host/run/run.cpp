#include "platform/host/run/run.hpp"

#include <csignal>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/host/keys/keys.hpp"
#include "platform/host/record/recorder.hpp"
#include "platform/host/run/pacer.hpp"
#include "platform/host/run/progress.hpp"
#include "platform/host/run/run_steps.hpp"
#include "platform/host/run/signals.hpp"
#include "platform/host/trace/trace.hpp"
#include "platform/pc/machine.hpp"

namespace platform::host {

namespace {

// Shows each refresh at its wall-clock instant, on the display's sync where it can.
class Presenter {
 public:
  Presenter(Display& display, Vsync mode) : display_(display), mode_(mode) {}

  void present(const pc::Refresh& r, int64_t virtual_ps) {
    const double host_hz = display_.refresh_hz();
    const bool want = mode_ == Vsync::automatic && display_can_lock(host_hz, r.rate_hz);
    if (!configured_ || want != wanted_) {
      locked_ = display_.set_vsync(want) && want;
      wanted_ = want;
      configured_ = true;
    }
    const bool lock = locked_;
    pacer_.set_stretch(lock ? r.rate_hz / host_hz : 1.0);
    const int64_t due = pacer_.due(virtual_ps, monotonic_ns());
    // On the sync: wake a quarter of the display's frame early and let presenting wait
    // for the sync itself. A display that does not wait still gets the clock's pace.
    const int64_t wake = lock ? due - static_cast<int64_t>(0.25e9 / host_hz) : due;
    sleep_or_stop(wake);
    if (display_.show(r) && lock) pacer_.synced(virtual_ps, monotonic_ns());
  }

 private:
  Display& display_;
  Vsync mode_;
  WindowPacer pacer_;
  bool configured_ = false;
  bool wanted_ = false;
  bool locked_ = false;
};

// Keys typed go to the emulated keyboard, except that the Pause key stops the program
// until the next key, which goes no further: as a PC's BIOS has it. Returns once the
// program may go on.
void take_keys(pc::Machine& machine, Display& display, const pc::Refresh& shown,
               const Display::Events& events, const Options& options, const Report& report) {
  bool paused = false;
  for (const Display::Press& p : events.presses) paused = paused || p.usage == hid::pause;
  if (!paused) {
    for (uint16_t k : events.keys) machine.push_key(k);
    return;
  }
  paused = false;
  std::vector<Display::Press> pending = events.presses;
  for (;;) {
    for (const Display::Press& p : pending) {
      if (paused) {
        paused = false;
      } else if (p.usage == hid::pause) {
        paused = true;
      } else if (p.word != 0) {
        machine.push_key(p.word);
      }
    }
    if (!paused) return;
    // Fifty looks a second at the window keep it answering and cost next to nothing.
    sleep_or_stop(monotonic_ns() + 20'000'000);
    display.show(shown);
    pending = look_at_window(display, shown, options, report).presses;
  }
}

// What the command line asks the run to write.
struct Outputs {
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<TraceFile> trace;
};

// Nothing, after saying why, when an output cannot be opened.
std::optional<Outputs> open_outputs(const Options& options, const Report& report) {
  Outputs out;
  try {
    if (options.record)
      out.recorder = open_recorder(*options.record,
                                   RecordRequest{options.force, options.lossless, options.look});
    if (options.trace)
      out.trace = std::make_unique<TraceFile>(*options.trace, options.force, options.trace_memory);
  } catch (const RecordError& e) {
    // Opening a FIFO waits for its reader; a stop meanwhile is what ended the wait.
    report(pending_stop_signal() != 0
               ? interrupted_message(status_for_signal(pending_stop_signal()), 0)
               : e.what());
    return std::nullopt;
  }
  return out;
}

// The run in its three steps: the outputs are opened before (open_outputs), each refresh
// is handled as it comes (on_refresh), and the end, however it came, is finished
// (finish).
class PlainRun {
 public:
  PlainRun(const Options& options, const RunSetup& setup, Outputs outputs)
      : options_(options),
        setup_(setup),
        out_(std::move(outputs)),
        progress_(setup.progress_out,
                  setup.progress_enabled && out_.recorder && setup.display == nullptr,
                  options.refreshes) {
    if (setup.display) presenter_.emplace(*setup.display, options.vsync);
  }

  int go() {
    pc::Machine machine;
    pc::MachineScope scope(machine);
    // The machine's notes (things the program did that are not emulated) may come in the
    // middle of a progress line.
    machine.set_log_sink([&](const std::string& message) {
      progress_.clear();
      if (setup_.report) setup_.report(message);
    });
    if (out_.trace) {
      using Kind = pc::BusEvent::Kind;
      machine.set_trace_kinds(
          ~(pc::Machine::trace_bit(Kind::memory_read) |
            (options_.trace_memory ? 0u : pc::Machine::trace_bit(Kind::memory_write))));
      machine.set_counting(true);
      machine.set_trace(options_.from == 0);
      machine.set_call_trace(options_.trace_calls && options_.from == 0);
    }
    ScriptedKey key(options_, machine);
    machine.set_refresh_sink([&](const pc::Refresh& r) { on_refresh(machine, key, r); });

    int status = 0;
    bool interrupted = false;
    try {
      setup_.program();
    } catch (const pc::StopRun& stop) {
      status = stop.status;
      interrupted = status > 128;
    } catch (const RecordError& e) {
      report(e.what());
      status = 1;
    } catch (const std::exception& e) {
      report(std::string("internal error: ") + e.what());
      status = 1;
    }
    machine.set_refresh_sink({});
    return finish(status, interrupted, key);
  }

 private:
  void report(const std::string& message) {
    progress_.end();
    if (setup_.report) setup_.report(message);
  }

  void on_refresh(pc::Machine& machine, ScriptedKey& key, const pc::Refresh& r) {
    stop_if_signalled();
    if (out_.trace && r.index >= options_.from) {
      out_.trace->write_refresh(r.index, machine.now_ps(), machine.trace(), machine.calls(),
                                machine.activity(), r.start_address);
      machine.clear_trace();
      machine.clear_calls();
    }
    if (out_.trace && r.index + 1 >= options_.from) {
      machine.set_trace(true);
      machine.set_call_trace(options_.trace_calls);
      machine.activity() = {};
    }
    if (out_.recorder && r.index >= options_.from) {
      const pc::FrameTiming& t = machine.timing();
      out_.recorder->write(r, FrameRate::reduced(t.dot_clock_hz, t.frame_dots()));
    }
    ++handed_;
    progress_.update(handed_, monotonic_ns());
    if (presenter_) {
      presenter_->present(r, machine.now_ps());
      const Report say = [this](const std::string& m) { report(m); };
      take_keys(machine, *setup_.display, r, look_at_window(*setup_.display, r, options_, say),
                options_, say);
    }
    key.give_when_due(machine);
    if (options_.refreshes && r.index + 1 >= *options_.refreshes) {
      reached_limit_ = true;
      throw pc::StopRun{0};
    }
  }

  // An output that cannot be completed fails the run, whatever stopped it.
  int finish(int status, bool interrupted, const ScriptedKey& key) {
    const auto complete = [&](auto& output) {
      if (!output) return;
      try {
        output->finish();
      } catch (const RecordError& e) {
        report(e.what());
        status = 1;
        interrupted = false;
      }
    };
    complete(out_.recorder);
    complete(out_.trace);
    progress_.end();
    if (interrupted) report(interrupted_message(status, handed_));
    // The program ended before the refresh that --from asks for: nothing was written
    // (and the outputs left nothing behind), which the command line could not know.
    if (status == 0 && !reached_limit_ && (out_.recorder || out_.trace) &&
        handed_ <= options_.from) {
      report("--from " + std::to_string(options_.from) + " was never reached: the program ended " +
             "after " + std::to_string(handed_) + " refreshes, and nothing was written");
      status = 2;
    }
    // A key time cannot be checked against --refreshes before the run: the refresh rate
    // is the program's choice. Past the end, it is still a command line that asked for
    // something impossible.
    if (status == 0 && reached_limit_ && key.pending()) {
      report("--key-at " + options_.effective_key_at()->text + " was never reached: --refreshes " +
             std::to_string(*options_.refreshes) + " ended the run first");
      status = 2;
    }
    return status;
  }

  const Options& options_;
  const RunSetup& setup_;
  Outputs out_;
  Progress progress_;
  std::optional<Presenter> presenter_;
  uint64_t handed_ = 0;
  bool reached_limit_ = false;
};

}  // namespace

int run(const Options& options, const RunSetup& setup) {
  const Report report = [&](const std::string& message) {
    if (setup.report) setup.report(message);
  };
  auto outputs = open_outputs(options, report);
  if (!outputs) return pending_stop_signal() != 0 ? status_for_signal(pending_stop_signal()) : 1;
  PlainRun run(options, setup, std::move(*outputs));
  return run.go();
}

}  // namespace platform::host
