// A fresh machine per test, installed for the seam, with a few readers of what the
// hardware saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/pc/machine.hpp"

namespace graph::testing {

using platform::pc::BusEvent;
using platform::pc::Machine;
using platform::pc::MachineScope;

// The scope is declared after the machine it refers to, so the machine exists when the scope is
// built and outlives it; keep the two members in this order.
class BiosTest : public ::testing::Test {
 protected:
  Machine m;
  MachineScope scope{m};

  // Offsets count bytes, and the low byte is the character: 'A' in attribute 7 reads as 0x0741.
  uint16_t text_word(uint32_t offset) {
    const uint8_t* t = m.text_memory();
    return static_cast<uint16_t>(t[offset] | (t[offset + 1] << 8));
  }
  void set_text_word(uint32_t offset, uint16_t value) {
    uint8_t* t = m.text_memory();
    t[offset] = static_cast<uint8_t>(value);
    t[offset + 1] = static_cast<uint8_t>(value >> 8);
  }

  // Keeps the order of the trace, so tests may index the result as a sequence.
  std::vector<BusEvent> events(BusEvent::Kind kind) const {
    std::vector<BusEvent> out;
    for (const BusEvent& e : m.trace()) {
      if (e.kind == kind) out.push_back(e);
    }
    return out;
  }
  int port_writes(uint16_t port) const {
    int n = 0;
    for (const BusEvent& e : m.trace()) {
      if (e.kind == BusEvent::Kind::port_write && e.address == port) ++n;
    }
    return n;
  }
};

}  // namespace graph::testing
