// VGA sequencer, ports 0x3C4 (index) and 0x3C5 (data).
//
//   index  register          used here
//   0x00   reset             bits 0-1: both must be 1 for the display to run; while
//                            either is 0 the scan-out shows black
//   0x01   clocking mode     bit 0: 8-dot characters (else 9); bit 3: dot clock / 2;
//                            bit 5: screen off
//   0x02   map mask          bits 0-3 enable CPU writes to planes 0-3; 4-7 ignored
//   0x03   character map     kept, not used (the text scan-out has one font)
//   0x04   memory mode       bit 3: chain-4 (CPU address bits 0-1 pick the plane)
//
// Not emulated: odd/even addressing (bit 2 of memory mode) in the graphics window,
// extended memory (bit 1), character map selection, the shift-4 and load-4 bits.
//
// References: IBM, "IBM Personal System/2 Hardware Interface Technical Reference:
// Video Subsystem" (the VGA's register chapters); Richard F. Ferraro, "Programmer's
// Guide to the EGA, VGA, and Super VGA Cards"; Michael Abrash, "Graphics Programming
// Black Book"; the FreeVGA project's "VGA/SVGA Video Programming" register pages.
#pragma once

#include <array>
#include <cstdint>

namespace platform::pc {

struct Sequencer {
  static constexpr uint8_t kReset = 0x00;
  static constexpr uint8_t kClockingMode = 0x01;
  static constexpr uint8_t kMapMask = 0x02;
  static constexpr uint8_t kCharacterMap = 0x03;
  static constexpr uint8_t kMemoryMode = 0x04;
  static constexpr int kRegisters = kMemoryMode + 1;
  // The index port keeps three bits: the array covers every index it can hold, and
  // those from kRegisters up read 0xFF and ignore writes.
  static constexpr uint8_t kIndexMask = 0x07;

  std::array<uint8_t, kIndexMask + 1> reg{};
  uint8_t index = 0;

  uint8_t map_mask() const { return reg[kMapMask] & 0x0F; }
  bool chain4() const { return (reg[kMemoryMode] & 0x08) != 0; }
  bool running() const { return (reg[kReset] & 0x03) == 0x03; }
  bool screen_off() const { return (reg[kClockingMode] & 0x20) != 0; }
  int char_width() const { return (reg[kClockingMode] & 0x01) ? 8 : 9; }
  bool half_dot_clock() const { return (reg[kClockingMode] & 0x08) != 0; }

  uint8_t read_data() const { return index < kRegisters ? reg[index] : 0xFF; }
  // Returns true when the write may change the display timing.
  bool write_data(uint8_t value) {
    if (index >= kRegisters) return false;
    reg[index] = value;
    return index == kClockingMode;
  }
};

}  // namespace platform::pc
