/*
 * Runs a program on an emulated machine until it returns or a refresh handler stops it, and
 * collects what happened. Keys are scheduled before entry, then a refresh sink observes the run
 * from inside; StopRun thrown there unwinds through the program's entry to the catch. The intro
 * variants all end in run_headless.
 */
#include "tests/support/intro_harness.hpp"

#include "programs/tav.hpp"

namespace test_support {

using platform::pc::BusEvent;
using platform::pc::Machine;
using platform::pc::Refresh;

HeadlessResult run_headless(const platform::Program& program, Machine& m, const HeadlessRun& run) {
  HeadlessResult result;
  platform::pc::MachineScope scope(m);
  for (const auto& [at, word] : run.keys) m.schedule_key(at, word);
  // Only interrupts are traced, and the trace is emptied at every refresh.
  const auto take_key_polls = [&] {
    for (const BusEvent& e : m.trace())
      if (e.address == 0x16 && (e.value >> 8) == 0x01) result.key_polls_ps.push_back(e.time_ps);
    m.clear_trace();
  };
  if (run.key_polls) {
    m.set_trace_kinds(Machine::trace_bit(BusEvent::Kind::interrupt));
    m.set_trace(true);
  }
  uint64_t seen = 0;
  if (run.compose || run.max_refreshes != kNever || run.key_polls) {
    m.set_refresh_sink([&](const Refresh& r) {
      // Polls are taken first because on_refresh may throw, which skips whatever follows it.
      if (run.key_polls) take_key_polls();
      if (run.on_refresh) run.on_refresh(r, m);
      if (++seen >= run.max_refreshes) throw platform::pc::StopRun{};
    });
  }
  try {
    program.entry();
    result.finished = true;
  } catch (const platform::pc::StopRun&) {
  }
  // The sink refers to this call's locals, so it must not outlive them.
  m.set_refresh_sink({});
  if (run.key_polls) {
    // Collects the polls made since the last refresh.
    take_key_polls();
    m.set_trace(false);
  }
  result.refreshes = m.retraces_begun();
  return result;
}

HeadlessResult run_intro_headless(Machine& m, const HeadlessRun& run) {
  return run_headless(tav::kProgram, m, run);
}

HeadlessResult run_intro_headless(const HeadlessRun& run) {
  Machine m;
  return run_intro_headless(m, run);
}

std::vector<Refresh> intro_refreshes(size_t count) {
  std::vector<Refresh> out;
  HeadlessRun run;
  run.max_refreshes = count;
  run.on_refresh = [&](const Refresh& r, Machine&) { out.push_back(r); };
  run_intro_headless(run);
  return out;
}

}  // namespace test_support
