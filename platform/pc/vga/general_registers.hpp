// VGA general registers: miscellaneous output (write 0x3C2, read 0x3CC) and input
// status 1 (0x3DA, or 0x3BA when misc bit 0 is 0); input status 0 (read 0x3C2).
//
//   misc output  bit 0 CRTC at 0x3D4 (1) or 0x3B4 (0); bits 2-3 dot clock:
//                0 = 25.175 MHz, 1 = 28.322 MHz (2 and 3, external clocks, are taken
//                as 25.175 MHz); bits 6-7 sync polarity, kept
//   input status 1  bit 3 set exactly during vertical retrace; bit 0 set while the
//                beam is outside the displayed area (after horizontal display end or
//                vertical display end); reading it resets the attribute flip-flop
//   input status 0  reads 0x10 (switch sense), no vertical interrupt
//
// Not emulated: feature control, the light pen, the video subsystem enable.
//
// References: IBM, "IBM Personal System/2 Hardware Interface Technical Reference:
// Video Subsystem" (the VGA's register chapters); Richard F. Ferraro, "Programmer's
// Guide to the EGA, VGA, and Super VGA Cards"; Michael Abrash, "Graphics Programming
// Black Book"; the FreeVGA project's "VGA/SVGA Video Programming" register pages.
#pragma once

#include <cstdint>

#include "platform/pc/vga/ports.hpp"

namespace platform::pc {

struct GeneralRegisters {
  uint8_t misc_output = 0;

  bool colour_io() const { return (misc_output & 0x01) != 0; }
  int clock_select() const { return (misc_output >> 2) & 0x03; }
  uint16_t crtc_index_port() const {
    return colour_io() ? vga_port::kCrtcIndexColour : vga_port::kCrtcIndexMono;
  }
  uint16_t status_port() const {
    return colour_io() ? vga_port::kStatusColour : vga_port::kStatusMono;
  }
};

}  // namespace platform::pc
