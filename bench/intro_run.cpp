#include "bench/intro_run.hpp"

#include <cstdio>
#include <cstring>

#include "intro/tav.hpp"

namespace bench {

using platform::pc::BusEvent;
using platform::pc::Machine;
using platform::pc::MachineScope;
using platform::pc::Refresh;
using platform::pc::StopRun;

RunResult run_intro(const RunOptions& options) {
  Machine m;
  MachineScope scope(m);
  if (options.key_at != kNever) m.schedule_key(options.key_at, kEscape);
  uint64_t seen = 0;
  if (options.compose || options.max_refreshes != kNever) {
    // Without a sink nothing is composed; a refresh limit needs one to count, so
    // asking for a limit without composing is not a sink-less run.
    m.set_refresh_sink([&](const Refresh& r) {
      if (options.on_refresh) options.on_refresh(r, m);
      if (++seen >= options.max_refreshes) throw StopRun{};
    });
  }
  RunResult result;
  try {
    tav::main();
    result.finished = true;
  } catch (const StopRun&) {
  }
  result.refreshes = m.retraces_begun();
  return result;
}

uint64_t first_frame_retrace() {
  static const uint64_t retrace = [] {
    Machine m;
    MachineScope scope(m);
    m.set_trace_kinds(Machine::trace_bit(BusEvent::Kind::interrupt));
    m.set_trace(true);
    uint64_t found = 0;
    // Frame 0 polls (int 16h function 1) and then its SET_WINDOW waits for a retrace:
    // the first retrace that finds a poll in the trace is that one.
    m.set_refresh_sink([&](const Refresh& r) {
      for (const BusEvent& e : m.trace()) {
        if (e.address == 0x16 && (e.value >> 8) == 0x01) {
          found = r.index;
          throw StopRun{};
        }
      }
      m.clear_trace();
    });
    try {
      tav::main();
    } catch (const StopRun&) {
    }
    return found;
  }();
  return retrace;
}

Memory process_memory() {
  Memory mem;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return mem;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    long v = 0;
    if (std::sscanf(line, "VmHWM: %ld kB", &v) == 1) mem.peak_kib = v;
    if (std::sscanf(line, "VmRSS: %ld kB", &v) == 1) mem.current_kib = v;
  }
  std::fclose(f);
  return mem;
}

}  // namespace bench
