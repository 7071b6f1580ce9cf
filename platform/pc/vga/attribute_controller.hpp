// VGA attribute controller, port 0x3C0 (index and data writes, alternating) and 0x3C1
// (data read).
//
// A flip-flop decides whether a write to 0x3C0 is an index or data; any read of input
// status (0x3DA/0x3BA) sets it back to index. An index write carries the register in
// bits 0-4 and, in bit 5 (PAS), whether the display runs: with PAS clear the screen
// shows black and the palette registers may be written; with PAS set writes to them
// are ignored, as on the VGA.
//
//   index      register         used here
//   0x00-0x0F  palette          4-bit colour -> 6-bit DAC index
//   0x10       mode control     bit 0 graphics, bit 2 line graphics (9th column),
//                               bit 3 blink, bit 5 pel panning compatibility,
//                               bit 6 8-bit colour, bit 7 palette bits 5-4 select
//   0x11       overscan colour  kept; the refresh has no border
//   0x12       colour plane enable
//   0x13       horizontal pel panning
//   0x14       colour select    DAC index bits 7-6 (and 5-4 with 0x10 bit 7)
//
// Not emulated: the overscan border.
//
// References: IBM, "IBM Personal System/2 Hardware Interface Technical Reference:
// Video Subsystem" (the VGA's register chapters); Richard F. Ferraro, "Programmer's
// Guide to the EGA, VGA, and Super VGA Cards"; Michael Abrash, "Graphics Programming
// Black Book"; the FreeVGA project's "VGA/SVGA Video Programming" register pages.
#pragma once

#include <array>
#include <cstdint>

namespace platform::pc {

struct AttributeController {
  static constexpr uint8_t kPalette = 0x00;  // 0x00-0x0F, one per 4-bit colour
  static constexpr uint8_t kModeControl = 0x10;
  static constexpr uint8_t kOverscanColour = 0x11;
  static constexpr uint8_t kColourPlaneEnable = 0x12;
  static constexpr uint8_t kHorizontalPelPanning = 0x13;
  static constexpr uint8_t kColourSelect = 0x14;
  static constexpr int kRegisters = kColourSelect + 1;
  // Bit 5 of an index write: the palette address source, set while the display runs.
  static constexpr uint8_t kPaletteAddressSource = 0x20;

  // The mode control register's bits.
  struct ModeControl {
    bool graphics;                // bit 0, else text
    bool line_graphics;           // bit 2: codes 0xC0-0xDF fill the 9th text column
    bool blink;                   // bit 3, else attribute bit 7 is background intensity
    bool reset_panning_at_split;  // bit 5: pel panning applies above line compare only
    bool eight_bit_colour;        // bit 6: two 4-bit halves make one 8-bit pixel
    bool select_bits_5_4;         // bit 7: colour select supplies DAC index bits 5-4
  };

  // The index keeps five bits: the array covers every index it can hold, and those
  // from kRegisters up read 0xFF and ignore writes, as in the other blocks.
  static constexpr uint8_t kIndexMask = 0x1F;

  std::array<uint8_t, kIndexMask + 1> reg{};
  uint8_t index = 0;
  bool pas = false;  // bit 5 of the last index write: display on
  bool expect_data = false;

  uint8_t mode_control() const { return reg[kModeControl]; }
  ModeControl mode() const {
    const uint8_t m = reg[kModeControl];
    return {(m & 0x01) != 0, (m & 0x04) != 0, (m & 0x08) != 0,
            (m & 0x20) != 0, (m & 0x40) != 0, (m & 0x80) != 0};
  }
  bool graphics() const { return (reg[kModeControl] & 0x01) != 0; }
  uint8_t palette(int colour) const {
    return reg[static_cast<size_t>(kPalette + (colour & 0x0F))] & 0x3F;
  }
  uint8_t colour_plane_enable() const { return reg[kColourPlaneEnable] & 0x0F; }
  uint8_t pel_panning() const { return reg[kHorizontalPelPanning] & 0x0F; }
  uint8_t colour_select() const { return reg[kColourSelect] & 0x0F; }

  void reset_flip_flop() { expect_data = false; }
  uint8_t read_index() const {
    return static_cast<uint8_t>(index | (pas ? kPaletteAddressSource : 0));
  }
  uint8_t read_data() const { return index < kRegisters ? reg[index] : 0xFF; }
  void write(uint8_t value) {
    if (!expect_data) {
      index = value & kIndexMask;
      pas = (value & kPaletteAddressSource) != 0;
    } else if (index < kRegisters && !(index < 0x10 && pas)) {
      reg[index] = value;
    }
    expect_data = !expect_data;
  }
};

}  // namespace platform::pc
