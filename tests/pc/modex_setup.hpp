// The unchained 320x240 register set, programmed by hand so that the machine's tests
// need nothing above the platform.
#pragma once

#include "platform/seam/dos.hpp"

namespace test_support {

inline void set_unchained_320x240() {
  using namespace platform;
  Regs r;
  r.ax = 0x0013;
  int86(0x10, r);
  outpw(0x3C4, 0x0604);  // chain-4 off
  outpw(0x3C4, 0x0100);  // synchronous reset
  outp(0x3C2, 0xE3);     // 25 MHz, 480-line polarity
  outpw(0x3C4, 0x0300);
  outp(0x3D4, 0x11);
  outp(0x3D5, static_cast<uint8_t>(inp(0x3D5) & 0x7F));
  const uint16_t crtc[] = {0x5F00, 0x4F01, 0x5002, 0x8203, 0x5404, 0x8005, 0x0D06, 0x3E07, 0xEA10,
                           0x8C11, 0xDF12, 0xE715, 0x0616, 0x4109, 0x0014, 0xE317, 0x2813};
  for (uint16_t w : crtc) outpw(0x3D4, w);
}

}  // namespace test_support
