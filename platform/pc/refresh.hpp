// One composed picture of the emulated display: what the monitor showed during the
// active period that ended when retrace `index` began.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::pc {

struct Refresh {
  uint64_t index = 0;  // retrace number, counted from machine start
  int width = 0;       // native size: 320x240, 320x200, 720x400, ...
  int height = 0;
  // Monitor scan lines each pixel row occupies, from the CRTC's double scan and
  // maximum scan line (1 in text modes, whose rows are scan lines already). The last
  // row may be cut short by display end.
  int scan_lines = 1;
  // The start address it was shown from: the CRTC's, as latched at the retrace before.
  uint16_t start_address = 0;
  double rate_hz = 0;        // refresh rate of the timing that produced it
  std::vector<uint8_t> rgb;  // width * height pixels, 8-bit R, G, B
  // Which compose drew these pixels, 0 for none: composing again into the same
  // picture redoes only what changed. Set it to 0 after editing the pixels by hand.
  uint64_t composition = 0;

  const uint8_t* pixel(int x, int y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
  }
};

}  // namespace platform::pc
