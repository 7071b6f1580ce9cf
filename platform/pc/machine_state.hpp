// A moment of the machine kept whole, to go back to it: memory in pages, the VGA's
// registers, the clock, the keyboard's future. Pages of zeros take nothing, and a page
// that has not changed since the state saved before this one is shared with it, so a
// run's checkpoints cost little more than what the program changes between them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/pc/vga/vga.hpp"

namespace platform::pc {

struct MachineState {
  static constexpr size_t kPageBytes = 4096;
  using Page = std::array<uint8_t, kPageBytes>;
  // RAM below the ROM, then planes 0 to 3; null for a page of zeros.
  std::vector<std::shared_ptr<const Page>> pages;
  Vga::Registers vga;
  int64_t now_ps = 0;
  uint64_t retraces_begun = 0;
  int64_t next_retrace_ps = 0;
  bool last_was_status_read = false;
  uint8_t last_status = 0;
  std::multimap<uint64_t, uint16_t> scheduled_keys;
  uint32_t routine_depth = 0;
  int current_routine = -1;
};

}  // namespace platform::pc
