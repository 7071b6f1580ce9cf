/*
 * Plays the intro to its end on a machine of its own and picks out the held frames by counting
 * keyboard checks at each refresh. Whether a refresh was the last of its frame is known only at a
 * later one, so the previous picture and state are carried along until the count moves on.
 */
#include "tests/crosscheck/tav_exe_ours.hpp"

#include <iterator>

#include "intro/facts.hpp"
#include "intro/tav.hpp"
#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"

namespace crosscheck {

using platform::pc::BusEvent;
using platform::pc::Machine;
using platform::pc::Refresh;

TavRun run_tav_on_our_machine() {
  Machine m;
  platform::pc::MachineScope scope(m);
  m.set_trace(true);
  // The count below tests only the address for 0x16, which relies on nothing but interrupts being
  // traced.
  m.set_trace_kinds(Machine::trace_bit(BusEvent::Kind::interrupt));
  TavRun out;
  uint64_t checks = 0;
  Refresh last;
  VgaState last_state;
  size_t next = 0;
  m.set_refresh_sink([&](const Refresh& r) {
    for (const BusEvent& e : m.trace())
      checks += e.address == 0x16 && ((e.value >> 8) == 0x01 || (e.value >> 8) == 0x11);
    m.clear_trace();
    // This refresh follows check `checks`: the one before may end a held frame.
    if (next < std::size(kTavHeldFrames) && checks > kTavHeldFrames[next]) {
      out.at_frames.push_back(last);
      out.states.push_back(last_state);
      ++next;
    }
    last = r;
    if (next < std::size(kTavHeldFrames) && checks == kTavHeldFrames[next]) {
      for (int p = 0; p < 4; ++p)
        last_state.planes[static_cast<size_t>(p)].assign(
            m.vga().plane(p), m.vga().plane(p) + platform::pc::Vga::kPlaneSize);
      last_state.dac = m.vga().dac.entries;
    }
    // With kTavEscapeAt at 1400, the key is queued once 1399 checks are counted, ready for the
    // next one.
    if (checks == kTavEscapeAt - 1u) m.push_key(tav::kEscapeKey);
  });
  tav::main();
  m.set_refresh_sink({});
  // The mode set's start address shows from the next retrace on.
  m.wait_for_retrace();
  m.wait_for_retrace();
  for (uint64_t phase : {0, 8, 16, 24}) {
    Refresh r;
    m.vga().compose(r, m.text_memory(), platform::pc::kRomFont8x8.data(), phase);
    out.end.push_back(std::move(r));
  }
  return out;
}

}  // namespace crosscheck
