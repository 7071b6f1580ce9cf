// A program run headless on an emulated machine, as `tav --headless` runs it but with
// nothing of the host: no window, no pacing, no recorder. The tests, the benchmarks and
// the browser test's reference all run the intro, and the examples' tests theirs,
// through here.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "platform/pc/machine.hpp"
#include "platform/seam/program.hpp"

namespace test_support {

inline constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

struct HeadlessRun {
  // Keystrokes (retrace, BIOS key word): each enters the buffer when its retrace begins.
  std::vector<std::pair<uint64_t, uint16_t>> keys;
  // Give the machine a refresh sink, so that every refresh is composed. A machine
  // without one composes nothing, and then nothing counts refreshes either: a limit
  // or the key polls below bring a sink with them.
  bool compose = true;
  uint64_t max_refreshes = kNever;  // stop once this many refreshes have been composed
  bool key_polls = false;           // note when the intro asks the keyboard for a key
  // Called with every composed refresh and the machine as it stands; it may throw
  // platform::pc::StopRun to end the run there.
  std::function<void(const platform::pc::Refresh&, platform::pc::Machine&)> on_refresh;
};

struct HeadlessResult {
  bool finished = false;              // the program's entry returned on its own
  uint64_t refreshes = 0;             // retraces begun
  std::vector<int64_t> key_polls_ps;  // int 16h function 1 calls, with `key_polls`
};

// Runs `program` on `m`, installed as the current machine for the run, and leaves the
// machine as the program left it, without a refresh sink.
HeadlessResult run_headless(const platform::Program& program, platform::pc::Machine& m,
                            const HeadlessRun& run);
// The same for the intro.
HeadlessResult run_intro_headless(platform::pc::Machine& m, const HeadlessRun& run);
// The same on a fresh machine.
HeadlessResult run_intro_headless(const HeadlessRun& run);

// The first `count` refreshes of the intro without a key, as the machine composes them.
std::vector<platform::pc::Refresh> intro_refreshes(size_t count);

}  // namespace test_support
