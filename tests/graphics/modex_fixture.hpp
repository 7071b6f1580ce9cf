// A machine in the 512 x 512 mode the intro uses, with its bus trace on, and a few
// small readers that turn the trace into what the planes saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

#include "graphics/modex.hpp"
#include "platform/pc/machine.hpp"

namespace modex_test {

using platform::pc::BusEvent;
using Kind = BusEvent::Kind;

constexpr uint32_t kWindow = 0xA0000;

inline bool in_window(uint32_t linear) {
  return linear >= kWindow && linear < kWindow + 0x10000;
}

// One byte written to video memory, with the Map Mask (low nibble) in force.
struct Write {
  int mask;
  int offset;
  int value;
  bool operator==(const Write&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Write& w) {
  return os << "{mask 0x" << std::hex << w.mask << ", offset " << std::dec << w.offset << ", value "
            << w.value << "}";
}

struct MaskedOffset {
  int mask;
  int offset;
  bool operator==(const MaskedOffset&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const MaskedOffset& w) {
  return os << "{0x" << std::hex << w.mask << ", " << std::dec << w.offset << "}";
}

// A port access with word writes split into their two byte writes, the way the
// adapter takes them.
struct Io {
  char op;  // 'w' write, 'r' read
  int port;
  int value;
  bool operator==(const Io&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Io& io) {
  return os << io.op << " 0x" << std::hex << io.port << " 0x" << io.value << std::dec;
}

// Follows the sequencer index and Map Mask through the trace.
class MaskTracker {
 public:
  void see(const BusEvent& e) {
    if (e.kind == Kind::port_write_word && e.address == 0x3C4) {
      index_ = e.value & 0xFF;
      if (index_ == 2) mask_ = (e.value >> 8) & 0x0F;
    } else if (e.kind == Kind::port_write && e.address == 0x3C4) {
      index_ = e.value;
    } else if (e.kind == Kind::port_write && e.address == 0x3C5 && index_ == 2) {
      mask_ = e.value & 0x0F;
    }
  }
  int mask() const { return mask_; }

 private:
  int index_ = -1;
  int mask_ = -1;
};

class ModexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    modex::SET_VGA_MODEX(4, 512, 512, 1);
    m.clear_trace();
    m.set_trace(true);
  }

  // Pixel (x, y) of page 0 by the addressing rule, straight from the planes.
  uint8_t& px(int x, int y) {
    const int width = modex::DISPLAY_STATE.SCREEN_WIDTH;
    return m.vga().plane_for_writing(x & 3)[(y * width + (x >> 2)) & 0xFFFF];
  }

  std::vector<Write> video_writes() const {
    std::vector<Write> out;
    MaskTracker t;
    for (const BusEvent& e : m.trace()) {
      t.see(e);
      if (e.kind == Kind::memory_write && in_window(e.address))
        out.push_back({t.mask(), static_cast<int>(e.address - kWindow), e.value});
    }
    return out;
  }

  std::vector<MaskedOffset> masked_offsets() const {
    std::vector<MaskedOffset> out;
    for (const Write& w : video_writes()) out.push_back({w.mask, w.offset});
    return out;
  }

  std::vector<Io> port_io() const {
    std::vector<Io> out;
    for (const BusEvent& e : m.trace()) {
      if (e.kind == Kind::port_write) out.push_back({'w', static_cast<int>(e.address), e.value});
      if (e.kind == Kind::port_read) out.push_back({'r', static_cast<int>(e.address), e.value});
      if (e.kind == Kind::port_write_word) {
        out.push_back({'w', static_cast<int>(e.address), e.value & 0xFF});
        out.push_back({'w', static_cast<int>(e.address) + 1, e.value >> 8});
      }
    }
    return out;
  }

  // Only the writes to the given ports, in order.
  std::vector<Io> writes_to(std::initializer_list<int> ports) const {
    std::vector<Io> out;
    for (const Io& io : port_io()) {
      if (io.op != 'w') continue;
      for (int p : ports)
        if (io.port == p) out.push_back(io);
    }
    return out;
  }

  platform::pc::Machine m;
  platform::pc::MachineScope scope{m};
};

}  // namespace modex_test
