// What the benchmarks and the soak share besides the headless intro
// (tests/support/intro_harness.hpp): the emulated rate, the key that ends a run after
// a full colour cycle, and the process's memory.
#pragma once

#include <cstdint>

#include "intro/facts.hpp"
#include "tests/support/intro_harness.hpp"

namespace bench {

inline constexpr double kUnchainedRateHz = 59.71;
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
