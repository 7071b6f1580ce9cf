// The VGA's indexed registers as the cases and the fuzzer program them, through the
// same seam as the intro: a word write to an index port for the sequencer, graphics
// controller and CRTC, the flip-flop for the attribute controller.
#pragma once

#include <cstdint>

#include "platform/seam/dos.hpp"

namespace crosscheck {

inline void seq(uint8_t index, uint8_t value) {
  platform::outpw(0x3C4, static_cast<uint16_t>(index | (value << 8)));
}
inline void gc(uint8_t index, uint8_t value) {
  platform::outpw(0x3CE, static_cast<uint16_t>(index | (value << 8)));
}
inline void crtc(uint8_t index, uint8_t value) {
  platform::outpw(0x3D4, static_cast<uint16_t>(index | (value << 8)));
}
inline uint8_t read_indexed(uint16_t port, uint8_t index) {
  platform::outp(port, index);
  return platform::inp(static_cast<uint16_t>(port + 1));
}
// Through the flip-flop, with the display left running (bit 5 of the index).
inline void ac(uint8_t index, uint8_t value) {
  (void)platform::inp(0x3DA);
  platform::outp(0x3C0, static_cast<uint8_t>(index | 0x20));
  platform::outp(0x3C0, value);
}
// The graphics mode register with the 256-colour shift bit kept, as a 256-colour mode
// needs it: our scan-out takes the pixel format from the attribute controller alone.
inline void gc_mode(uint8_t mode) {
  gc(0x05, static_cast<uint8_t>(0x40 | mode));
}

}  // namespace crosscheck
