#include "platform/host/run/run.hpp"

#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>

#include "platform/host/inside/inside_run.hpp"
#include "platform/host/keys/keys.hpp"
#include "platform/host/record/recorder.hpp"
#include "platform/host/record/screenshot.hpp"
#include "platform/host/run/pacer.hpp"
#include "platform/host/run/progress.hpp"
#include "platform/host/run/signals.hpp"
#include "platform/host/trace/trace.hpp"
#include "platform/pc/machine.hpp"

namespace platform::host {

namespace {

std::string signal_name(int status) {
  for (int s : {SIGHUP, SIGINT, SIGTERM})
    if (status == status_for_signal(s)) return std::string("SIG") + sigabbrev_np(s);
  return "a signal";
}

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
    if (!sleep_until(wake)) throw pc::StopRun{status_for_signal(pending_stop_signal())};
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
               const Display::Events& events) {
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
    if (!sleep_until(monotonic_ns() + 20'000'000))
      throw pc::StopRun{status_for_signal(pending_stop_signal())};
    display.show(shown);
    Display::Events more;
    display.poll(more);
    if (more.closed) throw pc::StopRun{0};
    pending = std::move(more.presses);
  }
}

}  // namespace

int run(const Options& options, const RunSetup& setup) {
  if (options.inspect && setup.display) return run_inspect(options, setup);
  std::unique_ptr<Progress> progress;
  const auto report = [&](const std::string& message) {
    if (progress) progress->end();
    if (setup.report) setup.report(message);
  };

  std::unique_ptr<Recorder> recorder;
  if (options.record) {
    try {
      recorder = open_recorder(*options.record,
                               RecordRequest{options.force, options.lossless, options.look});
    } catch (const RecordError& e) {
      report(e.what());
      return 1;
    }
  }
  std::unique_ptr<TraceFile> trace;
  if (options.trace) {
    try {
      trace = std::make_unique<TraceFile>(*options.trace, options.force, options.trace_memory);
    } catch (const RecordError& e) {
      report(e.what());
      return 1;
    }
  }
  progress = std::make_unique<Progress>(
      setup.progress_out, setup.progress_enabled && recorder && setup.display == nullptr,
      options.refreshes);

  pc::Machine machine;
  pc::MachineScope scope(machine);
  // The machine's notes (things the program did that are not emulated) may come in the
  // middle of a progress line.
  machine.set_log_sink([&](const std::string& message) {
    progress->clear();
    if (setup.report) setup.report(message);
  });

  if (trace) {
    using Kind = pc::BusEvent::Kind;
    machine.set_trace_kinds(
        ~(pc::Machine::trace_bit(Kind::memory_read) |
          (options.trace_memory ? 0u : pc::Machine::trace_bit(Kind::memory_write))));
    machine.set_counting(true);
    machine.set_trace(options.from == 0);
  }

  const auto key_at = options.effective_key_at();
  if (key_at && key_at->refresh) machine.schedule_key(*key_at->refresh, options.key);
  bool time_key_pending = key_at && key_at->time_ps;

  std::unique_ptr<Presenter> presenter;
  if (setup.display) presenter = std::make_unique<Presenter>(*setup.display, options.vsync);

  uint64_t handed = 0;
  bool reached_limit = false;
  Display::Events events;
  machine.set_refresh_sink([&](const pc::Refresh& r) {
    if (const int sig = pending_stop_signal()) throw pc::StopRun{status_for_signal(sig)};
    if (trace && r.index >= options.from) {
      trace->write_refresh(r.index, machine.now_ps(), machine.trace(), machine.activity(),
                           r.start_address);
      machine.clear_trace();
    }
    if (trace && r.index + 1 >= options.from) {
      machine.set_trace(true);
      machine.activity() = {};
    }
    if (recorder && r.index >= options.from) {
      const pc::FrameTiming& t = machine.timing();
      recorder->write(r, FrameRate::reduced(t.dot_clock_hz, t.frame_dots()));
    }
    ++handed;
    progress->update(handed, monotonic_ns());
    if (presenter) {
      presenter->present(r, machine.now_ps());
      events = {};
      setup.display->poll(events);
      if (events.closed) throw pc::StopRun{0};
      // A screenshot that fails is worth a message, not the end of the show.
      if (events.screenshot) {
        try {
          report("wrote " + write_screenshot(options.shots.value_or(""), r, std::time(nullptr)));
        } catch (const RecordError& e) {
          report(e.what());
        }
      }
      take_keys(machine, *setup.display, r, events);
    }
    if (time_key_pending && machine.now_ps() >= *key_at->time_ps) {
      machine.push_key(options.key);
      time_key_pending = false;
    }
    if (options.refreshes && r.index + 1 >= *options.refreshes) {
      reached_limit = true;
      throw pc::StopRun{0};
    }
  });

  int status = 0;
  bool interrupted = false;
  try {
    setup.program();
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

  // An output that cannot be completed fails the run, whatever stopped it.
  const auto finish = [&](auto& output) {
    if (!output) return;
    try {
      output->finish();
    } catch (const RecordError& e) {
      report(e.what());
      status = 1;
      interrupted = false;
    }
  };
  finish(recorder);
  finish(trace);
  progress->end();
  if (interrupted)
    report("interrupted by " + signal_name(status) + " after " + std::to_string(handed) +
           " refreshes");
  // A key time cannot be checked against --refreshes before the run: the refresh rate
  // is the program's choice. Past the end, it is still a command line that asked for
  // something impossible.
  if (status == 0 && reached_limit && time_key_pending) {
    report("--key-at " + key_at->text + " was never reached: --refreshes " +
           std::to_string(*options.refreshes) + " ended the run first");
    status = 2;
  }
  return status;
}

}  // namespace platform::host
