// VGA DAC: pel mask 0x3C6, read index 0x3C7, write index 0x3C8, data 0x3C9.
//
// 256 entries of three 6-bit components. Writing an entry number to 0x3C8 starts a
// write run, to 0x3C7 a read run; each access of 0x3C9 moves one component (red,
// green, blue), and after the third the entry number advances, wrapping at 256. A
// write run takes effect entry by entry once its blue has been written; values are
// stored as their low 6 bits. Reading 0x3C7 tells the run (0x00 write, 0x03 read);
// reading 0x3C8 gives the entry number.
//
// The scan-out turns a 6-bit value v into the 8-bit (v << 2) | (v >> 4) and ANDs
// every pixel with the pel mask before the look-up.
//
// Not emulated: the mixed behaviour of data accesses against the "other" run (a read
// during a write run reads the current entry and advances like a read).
//
// References: IBM, "IBM Personal System/2 Hardware Interface Technical Reference:
// Video Subsystem" (video DAC); Richard F. Ferraro, "Programmer's Guide to the EGA,
// VGA, and Super VGA Cards"; the FreeVGA project's "VGA/SVGA Video Programming".
#pragma once

#include <array>
#include <cstdint>

namespace platform::pc {

struct Dac {
  std::array<uint8_t, 768> entries{};  // r, g, b per entry, 6-bit
  uint8_t pel_mask = 0xFF;
  uint8_t address = 0;
  uint8_t component = 0;  // 0..2 within the entry
  bool reading = false;
  std::array<uint8_t, 3> pending{};

  void set_write_index(uint8_t i) {
    address = i;
    component = 0;
    reading = false;
  }
  void set_read_index(uint8_t i) {
    address = i;
    component = 0;
    reading = true;
  }
  uint8_t read_data() {
    uint8_t v = entries[address * 3u + component];
    step();
    return v;
  }
  void write_data(uint8_t v) {
    pending[component] = v & 0x3F;
    if (component == 2) {
      entries[address * 3u] = pending[0];
      entries[address * 3u + 1] = pending[1];
      entries[address * 3u + 2] = pending[2];
    }
    step();
  }
  void set_pel_mask(uint8_t m) { pel_mask = m; }
  uint8_t state() const { return reading ? 0x03 : 0x00; }
  // The next data write is an entry's blue: the entry takes effect with it.
  bool write_completes_entry() const { return !reading && component == 2; }

 private:
  void step() {
    if (++component == 3) {
      component = 0;
      ++address;
    }
  }
};

}  // namespace platform::pc
