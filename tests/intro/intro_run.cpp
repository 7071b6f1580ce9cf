#include "tests/intro/intro_run.hpp"

#include <algorithm>

#include "intro/tav.hpp"

namespace test_support {

using platform::pc::BusEvent;
using platform::pc::Machine;
using platform::pc::Refresh;

size_t IntroRun::retrace_after(int64_t t) const {
  return static_cast<size_t>(std::upper_bound(retrace_ps.begin(), retrace_ps.end(), t) -
                             retrace_ps.begin());
}

size_t IntroRun::first_frame_retrace() const {
  return retrace_after(key_polls_ps.at(0));
}

IntroRun run_intro(const std::vector<std::pair<uint64_t, uint16_t>>& keys, size_t max_refreshes,
                   const std::function<void(const Refresh&, Machine&)>& inspect) {
  IntroRun run;
  Machine m;
  platform::pc::MachineScope scope(m);
  for (const auto& [at, word] : keys) m.schedule_key(at, word);
  m.set_trace_kinds(Machine::trace_bit(BusEvent::Kind::interrupt));
  m.set_trace(true);
  int shown = 0;  // power-on start address 0
  m.set_refresh_sink([&](const Refresh& r) {
    run.shown_row.push_back(shown);
    // What was latched now shows in the next refresh.
    shown = m.vga().latched_start_address() / 128;
    run.dac.push_back(m.vga().dac.entries);
    run.retrace_ps.push_back(m.now_ps());
    if (inspect) inspect(r, m);
    if (run.shown_row.size() >= max_refreshes) {
      run.last = r;
      throw platform::pc::StopRun{};
    }
  });
  try {
    tav::main();
    run.finished = true;
    run.last = m.compose_now();
  } catch (const platform::pc::StopRun&) {
  }
  for (const BusEvent& e : m.trace())
    if (e.address == 0x16 && (e.value >> 8) == 0x01) run.key_polls_ps.push_back(e.time_ps);
  run.retraces = m.retraces_begun();
  run.final_mode = m.bda_byte(0x49);
  run.keys_left = m.keys_buffered();
  return run;
}

}  // namespace test_support
