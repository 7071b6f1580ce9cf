// The video BIOS's 8x8 character set: 256 glyphs of 8 bytes, top row first, bit 7
// the leftmost pixel. Drawn for this project; see rom_font.cpp for what each range
// of codes holds.
#pragma once

#include <array>
#include <cstdint>

namespace platform::pc {

extern const std::array<uint8_t, 256 * 8> kRomFont8x8;

}  // namespace platform::pc
