// The video BIOS, int 10h, as far as a DOS program of this kind asks it.
//
//   AH=00h  set mode: 03h (80x25 colour text, 720x400 at 70.09 Hz) and 13h (320x200,
//           256 colours, 70.09 Hz), with the standard VGA register values and default
//           palettes; video memory is cleared unless bit 7 of AL is set
//   AH=01h  cursor shape: CH first scan line (bit 5 turns the cursor off), CL last
//   AH=02h  cursor position: BH page (page 0 only), DH row, DL column
//   AH=03h  read cursor position and shape (page 0)
//   AH=0Fh  current mode, columns, page
//   AX=1130h font information: BH=3 the 8x8 font for codes 0-127, BH=4 for 128-255,
//           returned in ES:BP, with CX bytes per character and DL rows - 1
//
// Any other function or mode has no effect; each is logged once.
//
// References: IBM, "IBM Personal System/2 and Personal Computer BIOS Interface
// Technical Reference"; Ralf Brown's Interrupt List; Frank van Gilluwe, "The
// Undocumented PC".
#pragma once

#include <cstdint>

#include "platform/seam/dos.hpp"

namespace platform::pc {

class Machine;

class VideoBios {
 public:
  // Where the ROM font sits in the video BIOS's segment.
  static constexpr uint16_t kRomSegment = 0xC000;
  static constexpr uint16_t kFontLowOffset = 0x1000;   // codes 0-127
  static constexpr uint16_t kFontHighOffset = 0x1400;  // codes 128-255

  explicit VideoBios(Machine& machine);
  void call(Regs& regs);
  bool set_mode(uint8_t mode_byte);

 private:
  void set_cursor_shape(uint8_t start, uint8_t end);
  void set_cursor_position(uint8_t row, uint8_t column);

  Machine& machine_;
};

}  // namespace platform::pc
