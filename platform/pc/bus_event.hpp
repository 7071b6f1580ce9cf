// One access of the program to the bus, as the machine records it for the trace and
// the tests; apart from the machine so that what reads a trace needs nothing of the VGA.
#pragma once

#include <cstdint>

#include "platform/seam/dos.hpp"

namespace platform::pc {

struct BusEvent {
  enum class Kind : uint8_t {
    port_read,        // address = port, value = byte read
    port_write,       // address = port, value = byte written
    port_write_word,  // address = port, value = word (low byte to port, high to port+1)
    memory_read,      // address = linear, value = byte read
    memory_write,     // address = linear, value = byte written
    interrupt,        // address = interrupt number, value = AX on entry, regs = all
  };
  Kind kind;
  uint32_t address;
  uint16_t value;
  int64_t time_ps;  // virtual time at which the access took effect
  // An interrupt's registers as the caller passed them (before the BIOS changed any),
  // so that a call can be replayed or shown whole; zero for every other kind.
  Regs regs{};

  bool operator==(const BusEvent&) const = default;
};

// A call of one of the library's routines, for the trace (Machine::set_call_trace).
struct RoutineCall {
  uint16_t routine;  // its place in the routine table (routines.hpp)
  uint64_t refresh;  // the retrace number it began after, as the bus trace counts it
  int64_t time_ps;
  bool operator==(const RoutineCall&) const = default;
};

}  // namespace platform::pc
