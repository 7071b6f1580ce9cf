/*
 * Routes port accesses to the register blocks and carries out the plane memory operations that
 * those registers shape. Port writes that may alter the display timing lead to a recomputation
 * that keeps the raster position, and graphics controller writes reselect a cached write path. The
 * run functions use that path to handle many bytes at once and return false when the access needs
 * the general treatment. Reads fill four latches, one per plane, which later writes may store or
 * combine with their data.
 */
#include "platform/pc/vga/vga.hpp"

#include <cstring>

namespace platform::pc {

Vga::Vga() {
  choose_write_path();
  timing_ = compute_timing(crtc, seq, general);
}

// Timing and epoch are taken from the snapshot, not recomputed, so the raster resumes where it
// stood. The write path is derived from gc and has to be chosen again after the copy; plane
// contents are not touched.
void Vga::set_registers(const Registers& r) {
  seq = r.seq;
  crtc = r.crtc;
  gc = r.gc;
  ac = r.ac;
  dac = r.dac;
  general = r.general;
  latches_ = r.latches;
  latched_start_ = r.latched_start;
  timing_ = r.timing;
  epoch_ps_ = r.epoch_ps;
  timing_changed_ = r.timing_changed;
  choose_write_path();
}

void Vga::recompute_timing(int64_t now_ps) {
  FrameTiming t = compute_timing(crtc, seq, general);
  // An equal result leaves the epoch alone, so rewriting the same register values does not disturb
  // the raster.
  if (t == timing_) return;
  // Must come before timing_ is replaced: the position is measured with the old timing and the old
  // epoch.
  epoch_ps_ = t.reanchor(timing_, epoch_ps_, now_ps);
  timing_ = t;
  timing_changed_ = true;
}

uint8_t Vga::read_port(uint16_t port, int64_t now_ps) {
  // The CRTC and status ports are asked of the general registers on each access, so they are
  // compared here and not in the switch.
  const uint16_t crtc_port = general.crtc_index_port();
  if (port == crtc_port) return crtc.index;
  if (port == crtc_port + 1) return crtc.read_data();
  if (port == general.status_port()) {
    // Reading the status has a side effect: the next write to the attribute port is taken as an
    // index again.
    ac.reset_flip_flop();
    return timing_.status_at(epoch_ps_, now_ps);
  }
  switch (port) {
    case vga_port::kAttribute:
      return ac.read_index();
    case vga_port::kAttributeRead:
      return ac.read_data();
    case vga_port::kMiscWrite:
      return 0x10;
    case vga_port::kSequencerIndex:
      return seq.index;
    case vga_port::kSequencerData:
      return seq.read_data();
    case vga_port::kPelMask:
      return dac.pel_mask;
    case vga_port::kDacReadIndex:
      return dac.state();
    case vga_port::kDacWriteIndex:
      return dac.address;
    case vga_port::kDacData:
      return dac.read_data();
    case vga_port::kMiscRead:
      return general.misc_output;
    case vga_port::kGraphicsIndex:
      return gc.index;
    case vga_port::kGraphicsData:
      return gc.read_data();
    default:
      return 0xFF;
  }
}

void Vga::write_port(uint16_t port, uint8_t value, int64_t now_ps) {
  const uint16_t crtc_port = general.crtc_index_port();
  if (port == crtc_port) {
    crtc.index = value & Crtc::kIndexMask;
    return;
  }
  if (port == crtc_port + 1) {
    if (crtc.write_data(value)) recompute_timing(now_ps);
    return;
  }
  switch (port) {
    case vga_port::kAttribute:
      ac.write(value);
      break;
    case vga_port::kMiscWrite:
      general.misc_output = value;
      // The misc output register selects the dot clock, which the timing depends on.
      recompute_timing(now_ps);
      break;
    case vga_port::kSequencerIndex:
      seq.index = value & Sequencer::kIndexMask;
      break;
    case vga_port::kSequencerData:
      if (seq.write_data(value)) recompute_timing(now_ps);
      break;
    case vga_port::kPelMask:
      dac.set_pel_mask(value);
      break;
    case vga_port::kDacReadIndex:
      dac.set_read_index(value);
      break;
    case vga_port::kDacWriteIndex:
      dac.set_write_index(value);
      break;
    case vga_port::kDacData:
      dac.write_data(value);
      break;
    case vga_port::kGraphicsIndex:
      gc.index = value & GraphicsController::kIndexMask;
      break;
    case vga_port::kGraphicsData:
      gc.write_data(value);
      choose_write_path();
      break;
    default:
      break;
  }
}

// Must run after any change to gc, as the run functions trust write_path_ without looking at the
// write mode again. A bit mask of 0 takes every bit from the latches in any mode, so it shares the
// path of write mode 1. The byte path needs the whole data rotate register to be 0, which rules
// out both rotation and a logical function.
void Vga::choose_write_path() {
  const int mode = gc.write_mode();
  if (mode == 1 || gc.bit_mask() == 0) {
    write_path_ = WritePath::latches;
  } else if (mode == 0 && gc.enable_set_reset() == 0 &&
             gc.reg[GraphicsController::kDataRotate] == 0 && gc.bit_mask() == 0xFF) {
    write_path_ = WritePath::cpu_byte;
  } else {
    write_path_ = WritePath::general;
  }
}

// Has the effect of reading and writing count bytes one by one in ascending order. On false
// nothing has changed. The count must be at least 1 and both runs must fit in a plane, since
// addresses do not wrap here.
bool Vga::move_run(uint16_t from, uint16_t to, uint32_t count) {
  if (seq.chain4() || gc.read_mode() != 0 || write_path_ == WritePath::general) return false;
  // Copying 4 bytes from 100 to 101 one by one would reread each byte just written and spread the
  // first one; a block move would not, so this overlap is refused.
  if (to > from && to < from + count) return false;
  // With the destination below the source or apart from it, no byte is read after the
  // run wrote it: the last read, which leaves the latches, finds what was there before.
  const uint32_t last = from + count - 1;
  // Taken before the copy, which matters when to equals from: on the byte path other enabled
  // planes are then overwritten at this very address.
  const std::array<uint8_t, 4> latches = {planes_[0][last], planes_[1][last], planes_[2][last],
                                          planes_[3][last]};
  const uint8_t enabled = seq.map_mask();
  // With no plane enabled nothing is stored or counted, but the reads still load the latches.
  if (enabled != 0) {
    plane_writes_ += count;
    if (write_path_ == WritePath::latches) {
      // Each read loads all four latches and each write stores them back, so every enabled plane
      // copies from itself.
      for (int p = 0; p < 4; ++p)
        if (enabled & (1 << p))
          std::memmove(planes_[p].data() + to, planes_[p].data() + from, count);
    } else {
      // Every enabled plane takes the bytes read from the selected one; that plane
      // itself goes last, so that the others still copy what it held.
      const int read = gc.read_map_select();
      for (int p = 0; p < 4; ++p)
        if (p != read && (enabled & (1 << p)))
          std::memcpy(planes_[p].data() + to, planes_[read].data() + from, count);
      // Source and destination share a plane here and may overlap when to lies below from, hence
      // memmove.
      if (enabled & (1 << read))
        std::memmove(planes_[read].data() + to, planes_[read].data() + from, count);
    }
  }
  latches_ = latches;
  return true;
}

// Stores count bytes from `bytes`, or `value` repeated when `bytes` is null; on the latch path
// both are ignored. True with no plane enabled means the run is done, with nothing to store.
bool Vga::write_run(uint16_t to, const uint8_t* bytes, uint8_t value, uint32_t count) {
  if (seq.chain4() || write_path_ == WritePath::general) return false;
  const uint8_t enabled = seq.map_mask();
  if (enabled == 0) return true;
  plane_writes_ += count;
  for (int p = 0; p < 4; ++p) {
    if (!(enabled & (1 << p))) continue;
    uint8_t* dst = planes_[p].data() + to;
    // Writes do not alter the latches, so the whole run gets one constant byte per plane.
    if (write_path_ == WritePath::latches)
      std::memset(dst, latches_[static_cast<size_t>(p)], count);
    else if (bytes != nullptr)
      std::memcpy(dst, bytes, count);
    else
      std::memset(dst, value, count);
  }
  return true;
}

uint8_t Vga::read_memory_general(uint16_t offset) {
  const uint16_t address = plane_address(offset);
  // In chain-4 the low two offset bits pick the plane: offset 7 reads plane 3.
  const int plane_for_read = seq.chain4() ? offset & 3 : gc.read_map_select();
  // All four latches load in either read mode, whichever plane is returned.
  latches_ = {planes_[0][address], planes_[1][address], planes_[2][address], planes_[3][address]};
  if (gc.read_mode() == 0) return latches_[static_cast<size_t>(plane_for_read)];
  // Read mode 1: a bit is set where every plane that "colour don't care" selects
  // matches the colour compare value.
  const uint8_t compare = gc.colour_compare();
  const uint8_t care = gc.colour_dont_care();
  // Stays 0xFF when no plane is selected for comparison.
  uint8_t result = 0xFF;
  for (int p = 0; p < 4; ++p) {
    if (!(care & (1 << p))) continue;
    const uint8_t want = (compare & (1 << p)) ? 0xFF : 0x00;
    // Clears the bits that differ: latch 0xF0 against 0xFF leaves 0xF0.
    result &= static_cast<uint8_t>(~(latches_[static_cast<size_t>(p)] ^ want));
  }
  return result;
}

// Write modes 0, 2 and 3 with something in the way; write mode 1 never comes here (it
// is the latch path of write_memory).
void Vga::write_memory_general(uint16_t address, uint8_t enabled, uint8_t value) {
  const int rotate = gc.rotate_count();
  const GraphicsController::Function function = gc.logical_function();
  const uint8_t set_reset = gc.set_reset();
  const uint8_t enable_set_reset = gc.enable_set_reset();
  uint8_t mask = gc.bit_mask();
  // Rotates right: 0x81 by 1 gives 0xC0. With a count of 0 the left-shifted part falls outside the
  // low byte.
  const uint8_t rotated =
      static_cast<uint8_t>(((value >> rotate) | (value << (8 - rotate))) & 0xFF);

  for (int p = 0; p < 4; ++p) {
    if (!(enabled & (1 << p))) continue;
    const uint8_t latch = latches_[static_cast<size_t>(p)];
    uint8_t data = 0;
    uint8_t m = mask;
    switch (gc.write_mode()) {
      case 0:
        data = (enable_set_reset & (1 << p)) ? ((set_reset & (1 << p)) ? 0xFF : 0x00) : rotated;
        break;
      case 2:
        // The value is a colour, one bit per plane spread over eight pixels: 5 gives 0xFF in
        // planes 0 and 2 and 0 in the others.
        data = (value & (1 << p)) ? 0xFF : 0x00;
        break;
      case 3:
        // Set/reset applies here whatever its enable bits say, and the rotated CPU byte narrows
        // the bit mask instead of supplying data.
        data = (set_reset & (1 << p)) ? 0xFF : 0x00;
        m = static_cast<uint8_t>(mask & rotated);
        break;
    }
    // The function comes before the bit mask, so masked-out bits keep the plain latch value.
    switch (function) {
      case GraphicsController::Function::and_latch:
        data &= latch;
        break;
      case GraphicsController::Function::or_latch:
        data |= latch;
        break;
      case GraphicsController::Function::xor_latch:
        data ^= latch;
        break;
      case GraphicsController::Function::replace:
        break;
    }
    // Data 0xFF with mask 0x0F over latch 0xA0 stores 0xAF. The kept bits come from the latch, not
    // from what the plane holds at this address now.
    planes_[static_cast<size_t>(p)][address] =
        static_cast<uint8_t>((data & m) | (latch & static_cast<uint8_t>(~m)));
  }
}

}  // namespace platform::pc
