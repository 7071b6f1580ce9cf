// VGA CRT controller, ports 0x3D4/0x3D5 (0x3B4/0x3B5 when misc output bit 0 is 0).
//
//   index  register                 used here
//   0x00   horizontal total         timing: (value + 5) character clocks per line
//   0x01   horizontal display end   columns shown: value + 1 character clocks
//   0x02-05 blanking and h. retrace kept; input status bit 0 follows display end
//   0x06   vertical total           timing, with overflow bits 0 and 5: value + 2 lines
//   0x07   overflow                 bits 8/9 of vertical total, display end, retrace
//                                   start and bit 8 of line compare
//   0x09   maximum scan line        bits 0-4 lines per row - 1, bit 6 line compare
//                                   bit 9, bit 7 double scan
//   0x0A/0B cursor start/end        text cursor; bit 5 of 0x0A turns it off
//   0x0C/0D start address           high/low; latched at the start of vertical retrace
//   0x0E/0F cursor location         high/low
//   0x10   vertical retrace start   with overflow bits 2 and 7
//   0x11   vertical retrace end     bits 0-3 end line (mod 16); bit 7 protects 0x00-0x07
//   0x12   vertical display end     with overflow bits 1 and 6: value + 1 lines shown
//   0x13   offset                   a row advances 2 x value character addresses
//   0x14   underline location       bit 6 doubleword addressing
//   0x15/16 vertical blanking       kept
//   0x17   mode control             bit 6 byte (1) or word (0) addressing, bit 5 the
//                                   word-mode wrap bit
//   0x18   line compare             with 0x07 bit 4 and 0x09 bit 6: the scan line after
//                                   which addressing restarts at 0
//
// While bit 7 of 0x11 is set, writes to 0x00-0x06 are ignored and 0x07 takes bit 4
// only, as on the VGA.
//
// Not emulated: horizontal blanking and retrace positions (status bit 0 uses display
// end), skew fields, the underline, light pen, the vertical interrupt bits of 0x11,
// the count-by-2/4 bits, the address rotation of doubleword mode.
#pragma once

#include <array>
#include <cstdint>

namespace platform::pc {

struct Crtc {
  static constexpr int kRegisters = 0x19;
  std::array<uint8_t, 32> reg{};
  uint8_t index = 0;

  bool protected_0_7() const { return (reg[0x11] & 0x80) != 0; }
  uint16_t start_address() const { return static_cast<uint16_t>((reg[0x0C] << 8) | reg[0x0D]); }
  uint16_t cursor_location() const { return static_cast<uint16_t>((reg[0x0E] << 8) | reg[0x0F]); }
  int vertical_total() const {
    return reg[0x06] | ((reg[0x07] & 0x01) << 8) | ((reg[0x07] & 0x20) << 4);
  }
  int vertical_display_end() const {
    return reg[0x12] | ((reg[0x07] & 0x02) << 7) | ((reg[0x07] & 0x40) << 3);
  }
  int vertical_retrace_start() const {
    return reg[0x10] | ((reg[0x07] & 0x04) << 6) | ((reg[0x07] & 0x80) << 2);
  }
  int line_compare() const {
    return reg[0x18] | ((reg[0x07] & 0x10) << 4) | ((reg[0x09] & 0x40) << 3);
  }
  int max_scan_line() const { return reg[0x09] & 0x1F; }
  bool double_scan() const { return (reg[0x09] & 0x80) != 0; }
  bool dword_mode() const { return (reg[0x14] & 0x40) != 0; }
  bool byte_mode() const { return (reg[0x17] & 0x40) != 0; }

  uint8_t read_data() const { return index < kRegisters ? reg[index] : 0xFF; }
  // Returns true when the write may change the display timing.
  bool write_data(uint8_t value) {
    if (index >= kRegisters) return false;
    if (protected_0_7() && index <= 0x07) {
      if (index != 0x07) return false;
      value = static_cast<uint8_t>((reg[0x07] & ~0x10) | (value & 0x10));
    }
    reg[index] = value;
    return index <= 0x07 || (index >= 0x10 && index <= 0x12) || index == 0x09;
  }
};

}  // namespace platform::pc
