// VGA graphics controller, ports 0x3CE (index) and 0x3CF (data), and the four latches.
//
//   index  register           used here
//   0x00   set/reset          write modes 0 and 3
//   0x01   enable set/reset   write mode 0
//   0x02   colour compare     read mode 1
//   0x03   data rotate        bits 0-2 rotate count, bits 3-4 logical function
//                             (replace, AND, OR, XOR) against the latches
//   0x04   read map select    bits 0-1: plane returned by a read in read mode 0
//   0x05   graphics mode      bits 0-1 write mode 0-3, bit 3 read mode
//   0x06   miscellaneous      kept; the memory map is fixed (see machine.hpp)
//   0x07   colour don't care  read mode 1
//   0x08   bit mask           bits set take the CPU's (processed) data, bits clear
//                             keep the latch's; 0x00 writes the latches unchanged
//
// Every CPU read of the graphics window loads all four latches from the address read.
//
// Not emulated: odd/even and the memory map select of index 0x06 (the window stays at
// A0000-AFFFF), the shift-register and 256-colour bits of index 0x05 (the scan-out
// takes its pixel format from the attribute controller).
#pragma once

#include <array>
#include <cstdint>

namespace platform::pc {

struct GraphicsController {
  static constexpr int kRegisters = 9;
  std::array<uint8_t, 16> reg{};
  uint8_t index = 0;

  uint8_t read_map_select() const { return reg[4] & 0x03; }
  int write_mode() const { return reg[5] & 0x03; }
  int read_mode() const { return (reg[5] >> 3) & 1; }
  uint8_t bit_mask() const { return reg[8]; }

  uint8_t read_data() const { return index < kRegisters ? reg[index] : 0xFF; }
  void write_data(uint8_t value) {
    if (index < kRegisters) reg[index] = value;
  }
};

}  // namespace platform::pc
