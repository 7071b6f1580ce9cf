// Runs the real intro on a fresh emulated machine, as the headless host does, for the
// benchmarks and the soak: no window, no pacing, virtual time as fast as it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "intro/facts.hpp"
#include "platform/pc/machine.hpp"

namespace bench {

inline constexpr double kUnchainedRateHz = 59.71;
inline constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

struct RunOptions {
  uint64_t key_at = kNever;         // retrace at which Escape enters the buffer
  bool compose = true;              // set a refresh sink: every refresh is composed
  uint64_t max_refreshes = kNever;  // stop after this many refreshes
  // Called with every composed refresh (only when `compose`).
  std::function<void(const platform::pc::Refresh&, platform::pc::Machine&)> on_refresh;
};

struct RunResult {
  uint64_t refreshes = 0;  // retraces begun
  bool finished = false;   // tav::main returned on its own
};

RunResult run_intro(const RunOptions& options);

// A key that frame 1401 sees first: frames 0 to 1400, one full colour cycle, run
// without it, then the fade-out follows.
inline constexpr uint64_t kFullCycleKeyRetrace = tav::key_poll_retrace(tav::kColourCycleFrames);

// Peak and current resident memory of this process, from /proc/self/status, in KiB
// (0 where the system does not tell).
struct Memory {
  long peak_kib = 0;     // VmHWM
  long current_kib = 0;  // VmRSS
};
Memory process_memory();

}  // namespace bench
