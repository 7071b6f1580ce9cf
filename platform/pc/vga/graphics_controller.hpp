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
// The registers keep only their defined bits (a write of 0xFF to set/reset reads back
// 0x0F); bits 2 and 7 of the graphics mode register are not there either.
//
// Not emulated: odd/even and the memory map select of index 0x06 (the window stays at
// A0000-AFFFF), the shift-register and 256-colour bits of index 0x05 (the scan-out
// takes its pixel format from the attribute controller).
//
// References: IBM, "IBM Personal System/2 Hardware Interface Technical Reference:
// Video Subsystem" (the VGA's register chapters); Richard F. Ferraro, "Programmer's
// Guide to the EGA, VGA, and Super VGA Cards"; Michael Abrash, "Graphics Programming
// Black Book"; the FreeVGA project's "VGA/SVGA Video Programming" register pages.
#pragma once

#include <array>
#include <cstdint>

namespace platform::pc {

struct GraphicsController {
  static constexpr uint8_t kSetReset = 0x00;
  static constexpr uint8_t kEnableSetReset = 0x01;
  static constexpr uint8_t kColourCompare = 0x02;
  static constexpr uint8_t kDataRotate = 0x03;
  static constexpr uint8_t kReadMapSelect = 0x04;
  static constexpr uint8_t kGraphicsMode = 0x05;
  static constexpr uint8_t kMiscellaneous = 0x06;
  static constexpr uint8_t kColourDontCare = 0x07;
  static constexpr uint8_t kBitMask = 0x08;
  static constexpr int kRegisters = kBitMask + 1;
  // The index port keeps four bits: the array covers every index it can hold, and
  // those from kRegisters up read 0xFF and ignore writes.
  static constexpr uint8_t kIndexMask = 0x0F;

  // What data rotate's bits 3-4 do with the latches.
  enum class Function : uint8_t { replace, and_latch, or_latch, xor_latch };

  std::array<uint8_t, kIndexMask + 1> reg{};
  uint8_t index = 0;

  uint8_t set_reset() const { return reg[kSetReset] & 0x0F; }
  uint8_t enable_set_reset() const { return reg[kEnableSetReset] & 0x0F; }
  uint8_t colour_compare() const { return reg[kColourCompare] & 0x0F; }
  int rotate_count() const { return reg[kDataRotate] & 0x07; }
  Function logical_function() const {
    return static_cast<Function>((reg[kDataRotate] >> 3) & 0x03);
  }
  uint8_t read_map_select() const { return reg[kReadMapSelect] & 0x03; }
  int write_mode() const { return reg[kGraphicsMode] & 0x03; }
  int read_mode() const { return (reg[kGraphicsMode] >> 3) & 1; }
  uint8_t colour_dont_care() const { return reg[kColourDontCare] & 0x0F; }
  uint8_t bit_mask() const { return reg[kBitMask]; }

  // Each register keeps only the bits it has, and reads back as 0 where it has none.
  static constexpr std::array<uint8_t, kRegisters> kWidth = {0x0F, 0x0F, 0x0F, 0x1F, 0x03,
                                                             0x7B, 0x0F, 0x0F, 0xFF};

  uint8_t read_data() const { return index < kRegisters ? reg[index] : 0xFF; }
  void write_data(uint8_t value) {
    if (index < kRegisters) reg[index] = static_cast<uint8_t>(value & kWidth[index]);
  }
};

}  // namespace platform::pc
