// A DAC component as the monitor gets it: the 6-bit value stretched over 8 bits, so that
// 0 stays black and 63 is full brightness.
#pragma once

#include <cstdint>

namespace platform::pc {

constexpr uint8_t dac_to_8bit(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

}  // namespace platform::pc
