// What the program did on the bus in a stretch of time, counted by the machine while
// asked to (Machine::set_counting): the inside view shows these refresh by refresh, the
// trace summarises its memory writes with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc/vga/ports.hpp"

namespace platform::pc {

struct Activity {
  static constexpr uint16_t kFirstVgaPort = vga_port::kFirst,
                            kVgaPorts = vga_port::kLast - vga_port::kFirst + 1;

  // By port, 0x3B0-0x3DF; a word write is a byte at each of its two ports.
  std::array<uint32_t, kVgaPorts> port_writes{};
  std::array<uint32_t, kVgaPorts> port_reads{};
  // Bytes that CPU writes stored into each plane (a write with two planes enabled
  // counts at both), and the CPU's memory accesses of any kind.
  std::array<uint32_t, 4> plane_bytes{};
  uint32_t memory_writes = 0;
  uint32_t memory_reads = 0;
  // Palette loads: write runs started at 0x3C8; entries: DAC entries completed.
  uint32_t palette_loads = 0;
  uint32_t palette_entries = 0;
  // Data writes to the CRTC's start address registers (0x0C, 0x0D): window moves.
  uint32_t start_address_writes = 0;
  uint32_t video_bios_calls = 0;     // int 10h
  uint32_t keyboard_bios_calls = 0;  // int 16h
  uint32_t keys_taken = 0;           // keystrokes int 16h removed from the buffer
  // The seam's block calls (each also counted byte by byte above).
  uint32_t block_moves = 0, block_writes = 0, block_fills = 0;
  // The library's routines the program called, by their place in the routine table
  // (routines.hpp): calls begun here, and the memory writes made by a call while it
  // ran here. Only the outermost call counts, so that a routine built on others still
  // reads as the one call the program made.
  static constexpr size_t kMaxRoutines = 64;
  struct RoutineUse {
    uint32_t calls = 0;
    uint32_t bytes = 0;
    bool operator==(const RoutineUse&) const = default;
  };
  std::array<RoutineUse, kMaxRoutines> routines{};

  uint32_t port_write_count(uint16_t port) const {
    return port - kFirstVgaPort < kVgaPorts ? port_writes[port - kFirstVgaPort] : 0;
  }
  uint32_t port_read_count(uint16_t port) const {
    return port - kFirstVgaPort < kVgaPorts ? port_reads[port - kFirstVgaPort] : 0;
  }
};

}  // namespace platform::pc
