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
//
// References: IBM, "IBM Personal System/2 Hardware Interface Technical Reference:
// Video Subsystem" (the VGA's register chapters); Richard F. Ferraro, "Programmer's
// Guide to the EGA, VGA, and Super VGA Cards"; Michael Abrash, "Graphics Programming
// Black Book"; the FreeVGA project's "VGA/SVGA Video Programming" register pages.
#pragma once

#include <array>
#include <cstdint>

namespace platform::pc {

// How the CRTC turns a character address into a plane offset.
struct Addressing {
  enum class Mode : uint8_t { byte, word, doubleword };
  Mode mode = Mode::byte;
  bool wrap_bit15 = false;  // word mode: address bit 15 (else 13) becomes bit 0

  uint16_t operator()(uint32_t ma) const {
    switch (mode) {
      case Mode::doubleword:
        return static_cast<uint16_t>(ma << 2);
      case Mode::word:
        return static_cast<uint16_t>((ma << 1) | ((ma >> (wrap_bit15 ? 15 : 13)) & 1));
      case Mode::byte:
        break;
    }
    return static_cast<uint16_t>(ma);
  }
  bool operator==(const Addressing&) const = default;
};

struct Crtc {
  static constexpr uint8_t kHorizontalTotal = 0x00;
  static constexpr uint8_t kHorizontalDisplayEnd = 0x01;
  static constexpr uint8_t kStartHorizontalBlanking = 0x02;
  static constexpr uint8_t kEndHorizontalBlanking = 0x03;
  static constexpr uint8_t kStartHorizontalRetrace = 0x04;
  static constexpr uint8_t kEndHorizontalRetrace = 0x05;
  static constexpr uint8_t kVerticalTotal = 0x06;
  static constexpr uint8_t kOverflow = 0x07;
  static constexpr uint8_t kPresetRowScan = 0x08;
  static constexpr uint8_t kMaximumScanLine = 0x09;
  static constexpr uint8_t kCursorStart = 0x0A;
  static constexpr uint8_t kCursorEnd = 0x0B;
  static constexpr uint8_t kStartAddressHigh = 0x0C;
  static constexpr uint8_t kStartAddressLow = 0x0D;
  static constexpr uint8_t kCursorLocationHigh = 0x0E;
  static constexpr uint8_t kCursorLocationLow = 0x0F;
  static constexpr uint8_t kVerticalRetraceStart = 0x10;
  static constexpr uint8_t kVerticalRetraceEnd = 0x11;
  static constexpr uint8_t kVerticalDisplayEnd = 0x12;
  static constexpr uint8_t kOffset = 0x13;
  static constexpr uint8_t kUnderlineLocation = 0x14;
  static constexpr uint8_t kStartVerticalBlanking = 0x15;
  static constexpr uint8_t kEndVerticalBlanking = 0x16;
  static constexpr uint8_t kModeControl = 0x17;
  static constexpr uint8_t kLineCompare = 0x18;
  static constexpr int kRegisters = kLineCompare + 1;
  // The index port keeps five bits: the array covers every index it can hold, and
  // those from kRegisters up read 0xFF and ignore writes.
  static constexpr uint8_t kIndexMask = 0x1F;

  std::array<uint8_t, kIndexMask + 1> reg{};
  uint8_t index = 0;

  bool protected_0_7() const { return (reg[kVerticalRetraceEnd] & 0x80) != 0; }
  uint16_t start_address() const {
    return static_cast<uint16_t>((reg[kStartAddressHigh] << 8) | reg[kStartAddressLow]);
  }
  uint16_t cursor_location() const {
    return static_cast<uint16_t>((reg[kCursorLocationHigh] << 8) | reg[kCursorLocationLow]);
  }
  int horizontal_total() const { return reg[kHorizontalTotal]; }
  int horizontal_display_end() const { return reg[kHorizontalDisplayEnd]; }
  int vertical_total() const {
    return reg[kVerticalTotal] | ((reg[kOverflow] & 0x01) << 8) | ((reg[kOverflow] & 0x20) << 4);
  }
  int vertical_display_end() const {
    return reg[kVerticalDisplayEnd] | ((reg[kOverflow] & 0x02) << 7) |
           ((reg[kOverflow] & 0x40) << 3);
  }
  int vertical_retrace_start() const {
    return reg[kVerticalRetraceStart] | ((reg[kOverflow] & 0x04) << 6) |
           ((reg[kOverflow] & 0x80) << 2);
  }
  int vertical_retrace_end() const { return reg[kVerticalRetraceEnd] & 0x0F; }
  int line_compare() const {
    return reg[kLineCompare] | ((reg[kOverflow] & 0x10) << 4) |
           ((reg[kMaximumScanLine] & 0x40) << 3);
  }
  int max_scan_line() const { return reg[kMaximumScanLine] & 0x1F; }
  bool double_scan() const { return (reg[kMaximumScanLine] & 0x80) != 0; }
  int cursor_start() const { return reg[kCursorStart] & 0x1F; }
  bool cursor_off() const { return (reg[kCursorStart] & 0x20) != 0; }
  int cursor_end() const { return reg[kCursorEnd] & 0x1F; }
  // Character addresses from one row to the next: twice the offset register.
  uint32_t row_pitch() const { return 2u * reg[kOffset]; }
  bool dword_mode() const { return (reg[kUnderlineLocation] & 0x40) != 0; }
  bool byte_mode() const { return (reg[kModeControl] & 0x40) != 0; }
  Addressing addressing() const {
    if (dword_mode()) return {Addressing::Mode::doubleword, false};
    if (byte_mode()) return {Addressing::Mode::byte, false};
    return {Addressing::Mode::word, (reg[kModeControl] & 0x20) != 0};
  }

  uint8_t read_data() const { return index < kRegisters ? reg[index] : 0xFF; }
  // Returns true when the write may change the display timing.
  bool write_data(uint8_t value) {
    if (index >= kRegisters) return false;
    if (protected_0_7() && index <= kOverflow) {
      if (index != kOverflow) return false;
      value = static_cast<uint8_t>((reg[kOverflow] & ~0x10) | (value & 0x10));
    }
    reg[index] = value;
    return index <= kOverflow || (index >= kVerticalRetraceStart && index <= kVerticalDisplayEnd) ||
           index == kMaximumScanLine;
  }
};

}  // namespace platform::pc
