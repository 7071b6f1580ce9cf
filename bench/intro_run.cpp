#include "bench/intro_run.hpp"

#include <cstdio>
#include <cstring>

#include "intro/tav.hpp"

namespace bench {

using platform::pc::Machine;
using platform::pc::MachineScope;
using platform::pc::Refresh;
using platform::pc::StopRun;

RunResult run_intro(const RunOptions& options) {
  Machine m;
  MachineScope scope(m);
  if (options.key_at != kNever) m.schedule_key(options.key_at, tav::kEscapeKey);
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
