/*
 * Runs the intro on a new machine, gathers one entry per refresh in a callback and adds the end
 * state; the lookups turn recorded times into indexes of those entries.
 */
#include "tests/intro/intro_run.hpp"

#include <algorithm>

#include "tests/support/intro_harness.hpp"

namespace test_support {

using platform::pc::Machine;
using platform::pc::Refresh;

size_t IntroRun::retrace_after(int64_t t) const {
  // A retrace at exactly t is not counted: retraces at 10, 20 and 30 with t = 20 give 2.
  return static_cast<size_t>(std::upper_bound(retrace_ps.begin(), retrace_ps.end(), t) -
                             retrace_ps.begin());
}

size_t IntroRun::first_frame_retrace() const {
  // Throws if the run stopped before the first key poll.
  return retrace_after(key_polls_ps.at(0));
}

IntroRun run_intro(const std::vector<std::pair<uint64_t, uint16_t>>& keys, size_t max_refreshes,
                   const std::function<void(const Refresh&, Machine&)>& inspect) {
  IntroRun run;
  Machine m;
  int shown = 0;  // power-on start address 0
  HeadlessRun headless;
  headless.keys = keys;
  headless.key_polls = true;
  headless.on_refresh = [&](const Refresh& r, Machine& machine) {
    // Stored before shown changes: a start address of 30720 latched now becomes row 240 in the
    // next entry.
    run.shown_row.push_back(shown);
    // What was latched now shows in the next refresh.
    shown = machine.vga().latched_start_address() / 128;
    run.dac.push_back(machine.vga().dac.entries);
    run.retrace_ps.push_back(machine.now_ps());
    if (inspect) inspect(r, machine);
    if (run.shown_row.size() >= max_refreshes) run.last = r;
  };
  headless.max_refreshes = max_refreshes;
  const HeadlessResult result = run_intro_headless(m, headless);
  run.finished = result.finished;
  // No retrace follows the intro's change to text mode, so that screen must be composed here.
  if (run.finished) run.last = m.compose_now();
  run.key_polls_ps = result.key_polls_ps;
  run.retraces = result.refreshes;
  run.final_mode = m.bda_byte(platform::pc::bda::kVideoMode);
  run.keys_left = m.keys_buffered();
  return run;
}

}  // namespace test_support
