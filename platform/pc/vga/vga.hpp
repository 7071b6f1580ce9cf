// The VGA adapter: its register blocks, four planes of video memory with their
// latches, the timing the registers give and the scan-out that turns it all into a
// Refresh. Each register block lives in a file of its own with a note of what it
// emulates and what it does not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc/refresh.hpp"
#include "platform/pc/vga/attribute_controller.hpp"
#include "platform/pc/vga/crtc.hpp"
#include "platform/pc/vga/dac.hpp"
#include "platform/pc/vga/general_registers.hpp"
#include "platform/pc/vga/graphics_controller.hpp"
#include "platform/pc/vga/ports.hpp"
#include "platform/pc/vga/scanout.hpp"
#include "platform/pc/vga/sequencer.hpp"
#include "platform/pc/vga/timing.hpp"

namespace platform::pc {

class Vga {
 public:
  static constexpr uint32_t kPlaneSize = 65536;

  Vga();

  // Port bus (0x3B0-0x3DF). `now_ps` is the virtual time of the access, for the
  // status register. Unknown ports read 0xFF and ignore writes.
  uint8_t read_port(uint16_t port, int64_t now_ps);
  void write_port(uint16_t port, uint8_t value, int64_t now_ps);
  bool owns_port(uint16_t port) const {
    return port >= vga_port::kFirst && port <= vga_port::kLast;
  }

  // CPU access to the graphics window A0000-AFFFF; `offset` is relative to A0000.
  uint8_t read_memory(uint16_t offset) {
    if (seq.chain4() || gc.read_mode() != 0) return read_memory_general(offset);
    latches_ = {planes_[0][offset], planes_[1][offset], planes_[2][offset], planes_[3][offset]};
    return latches_[gc.read_map_select()];
  }
  // The planes a CPU write at `offset` reaches: those of the map mask, and with chain-4
  // only the one the offset's low two bits pick.
  uint8_t planes_for_write(uint16_t offset) const {
    uint8_t enabled = seq.map_mask();
    if (seq.chain4()) enabled &= static_cast<uint8_t>(1u << (offset & 3));
    return enabled;
  }
  // The byte of each plane that a CPU access at `offset` reaches: with chain-4 the offset's
  // low two bits pick the plane and the rest, as they stand, the byte.
  uint16_t plane_address(uint16_t offset) const {
    return static_cast<uint16_t>(seq.chain4() ? offset & ~3u : offset);
  }
  void write_memory(uint16_t offset, uint8_t value) {
    const uint8_t enabled = planes_for_write(offset);
    if (!enabled) return;
    const uint16_t address = plane_address(offset);
    ++plane_writes_;
    if (write_path_ == WritePath::general) {
      write_memory_general(address, enabled, value);
      return;
    }
    const bool cpu = write_path_ == WritePath::cpu_byte;
    // Everything read before anything is stored: a byte store may alias any byte.
    const uint8_t d0 = cpu ? value : latches_[0], d1 = cpu ? value : latches_[1];
    const uint8_t d2 = cpu ? value : latches_[2], d3 = cpu ? value : latches_[3];
    if (enabled & 1) planes_[0][address] = d0;
    if (enabled & 2) planes_[1][address] = d1;
    if (enabled & 4) planes_[2][address] = d2;
    if (enabled & 8) planes_[3][address] = d3;
  }

  // Runs of CPU accesses at ascending offsets, for the machine's block forms: the
  // planes and latches end as `count` single accesses would leave them (a read at
  // from + i, then a write at to + i, for move_run), or nothing is done and the answer
  // is false where only single accesses are exact (chain-4, read mode 1, the general
  // write path, a destination inside the source above it). No run may wrap: offset +
  // count is at most 65,536, and count is at least 1.
  bool move_run(uint16_t from, uint16_t to, uint32_t count);
  // Writes of `bytes`, or of `value` every time when `bytes` is null.
  bool write_run(uint16_t to, const uint8_t* bytes, uint8_t value, uint32_t count);

  const uint8_t* plane(int p) const { return planes_[static_cast<std::size_t>(p & 3)].data(); }
  // For writing past the CPU's window (tests, the BIOS's clear). Fetching it counts as
  // a change of the picture, for the reuse in compose: fetch it again after a compose
  // before writing more.
  uint8_t* plane_for_writing(int p) {
    ++plane_writes_;
    return planes_[static_cast<std::size_t>(p & 3)].data();
  }
  uint8_t latch(int p) const { return latches_[static_cast<std::size_t>(p & 3)]; }

  // Called by the machine when a vertical retrace begins.
  void latch_start_address() { latched_start_ = crtc.start_address(); }
  uint16_t latched_start_address() const { return latched_start_; }

  // Timing follows the registers; take_timing_change() tells the clock to re-anchor.
  const FrameTiming& timing() const { return timing_; }
  int64_t epoch_ps() const { return epoch_ps_; }
  // True once after each change of the timing, so the clock can find its next retrace.
  bool take_timing_change() {
    bool c = timing_changed_;
    timing_changed_ = false;
    return c;
  }

  // What the next compose reads from the registers.
  ScanoutSetup scanout_setup() const {
    return decode_scanout(crtc, seq, ac, timing_, latched_start_);
  }

  // Composes the display as the registers and memory stand; `text_memory` is the
  // 32 KiB at B8000, `refresh_index` drives the blink phase. Composing again into the
  // Refresh that holds the last graphics picture redoes only what changed since (see
  // scanout.cpp), so that picture must not be edited in place in between.
  void compose(Refresh& out, const uint8_t* text_memory, const uint8_t* font8x8,
               uint64_t refresh_index) const;

  // Everything of the adapter but its planes, for keeping a moment of a run and going
  // back to it (machine_state.hpp).
  struct Registers {
    Sequencer seq;
    Crtc crtc;
    GraphicsController gc;
    AttributeController ac;
    Dac dac;
    GeneralRegisters general;
    std::array<uint8_t, 4> latches{};
    uint16_t latched_start = 0;
    FrameTiming timing;
    int64_t epoch_ps = 0;
    bool timing_changed = false;
  };
  Registers registers() const {
    return {seq,       crtc,           gc, ac, dac, general, latches_, latched_start_, timing_,
            epoch_ps_, timing_changed_};
  }
  // Puts registers back; the planes are put back through plane_for_writing, which tells
  // the next compose that the picture may have changed.
  void set_registers(const Registers& r);

  Sequencer seq;
  Crtc crtc;
  GraphicsController gc;
  AttributeController ac;
  Dac dac;
  GeneralRegisters general;

 private:
  void recompute_timing(int64_t now_ps);
  // Set/reset, rotation, logical functions and bit masks: write modes in full.
  void write_memory_general(uint16_t address, uint8_t enabled, uint8_t value);
  // Chain-4 addressing and read mode 1.
  uint8_t read_memory_general(uint16_t offset);

  // What compose() last did, kept to skip what did not change (scanout.cpp).
  struct ComposeCache;
  struct DropCache {
    void operator()(ComposeCache* c) const;
  };
  mutable std::unique_ptr<ComposeCache, DropCache> cache_;
  uint64_t plane_writes_ = 0;  // bumps with every write that may reach a plane

  // The two writes a planar drawing library lives on have a short path, chosen when
  // the graphics controller is programmed rather than on every write: the latches
  // straight back (write mode 1, or any mode with a bit mask of 0: a video-to-video
  // copy), and the CPU byte as it is (write mode 0 with no set/reset, rotation,
  // logical function or bit mask in the way).
  enum class WritePath : uint8_t { latches, cpu_byte, general };
  void choose_write_path();
  WritePath write_path_ = WritePath::cpu_byte;

  std::array<std::array<uint8_t, kPlaneSize>, 4> planes_{};
  std::array<uint8_t, 4> latches_{};
  uint16_t latched_start_ = 0;
  FrameTiming timing_;
  int64_t epoch_ps_ = 0;
  bool timing_changed_ = true;
};

}  // namespace platform::pc
