// Runs the whole intro headless on a fresh machine and keeps what the tests look at:
// per refresh the row the display started at and the DAC; the times of the frame
// loop's key polls; how it ended.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "platform/pc/machine.hpp"

namespace test_support {

struct IntroRun {
  std::vector<int> shown_row;                 // per refresh: start address / 128
  std::vector<std::array<uint8_t, 768>> dac;  // per refresh, as composed
  std::vector<int64_t> retrace_ps;            // when each retrace began
  std::vector<int64_t> key_polls_ps;          // int 16h function 1 calls
  uint64_t retraces = 0;                      // begun by the end of the run
  bool finished = false;                      // tav::main returned
  uint8_t final_mode = 0;                     // BIOS data area's video mode
  size_t keys_left = 0;                       // still in the buffer at the end
  platform::pc::Refresh last;                 // the last refresh composed

  // The refresh whose retrace came first after time t.
  size_t retrace_after(int64_t t) const;
  // Index of the retrace at which frame 0's SET_WINDOW returns.
  size_t first_frame_retrace() const;
};

// `keys`: (retrace, key word). `inspect` is called at every retrace, after the
// refresh was composed, with the machine as it stands. The run stops after
// `max_refreshes` refreshes if the intro hasn't ended by then.
IntroRun run_intro(
    const std::vector<std::pair<uint64_t, uint16_t>>& keys, size_t max_refreshes,
    const std::function<void(const platform::pc::Refresh&, platform::pc::Machine&)>& inspect = {});

}  // namespace test_support
