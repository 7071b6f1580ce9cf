// Which bytes of video memory the program's CPU accesses reached in a stretch of time,
// plane by plane: what the inside view tints. Gathered by the machine only while
// asked to (Machine::set_touch_tracking), since a bit per byte of each plane is 64 KiB
// to clear at every refresh.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace platform::pc {

struct TouchedBytes {
  static constexpr uint32_t kPlaneBytes = 65536;
  using Plane = std::bitset<kPlaneBytes>;

  // A byte is written into a plane when a CPU write reaches it with the plane enabled,
  // whatever the write mode made of the value. A CPU read loads the latches from all
  // four planes at its offset, so it marks the byte read in every plane: that is where
  // a latched copy takes its source from.
  std::array<Plane, 4> written, read;

  bool was_written(int plane, uint16_t offset) const {
    return written[static_cast<size_t>(plane & 3)][offset];
  }
  bool was_read(int plane, uint16_t offset) const {
    return read[static_cast<size_t>(plane & 3)][offset];
  }
  void clear() {
    for (Plane& p : written) p.reset();
    for (Plane& p : read) p.reset();
  }
};

}  // namespace platform::pc
