/*
 * Runs a virtual PC for a program, turning its bus accesses and interrupts into retraces, pictures
 * and keystrokes on a clock kept in picoseconds. A port access or interrupt first pays its time
 * through tick, which runs the retraces that fall due; watch then sees it, before a write takes
 * effect. The block forms replace a loop of single accesses only while nothing is watching.
 * next_retrace_ps_ must follow the VGA's timing, so port writes and video BIOS calls end in
 * after_port_write. save_state and restore_state share one page order and must change together.
 */
#include "platform/pc/machine.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/pc/keyboard_bios.hpp"
#include "platform/pc/rom_font.hpp"
#include "platform/pc/routines.hpp"
#include "platform/pc/video_bios.hpp"

namespace platform::pc {

Machine::Machine()
    : ram_(static_cast<uint8_t*>(std::calloc(kMemorySize, 1))),
      vga_(std::make_unique<Vga>()),
      video_bios_(std::make_unique<VideoBios>(*this)),
      keyboard_bios_(std::make_unique<KeyboardBios>(*this)) {
  if (!ram_) throw std::bad_alloc();
  video_bios_->set_mode(0x03);
  vga_->take_timing_change();
  // The search returns a start later than the time given, or tick's loop would not end, so -1 lets
  // a retrace at time 0 count as the first.
  next_retrace_ps_ = vga_->timing().next_retrace_start(vga_->epoch_ps(), -1);
}

Machine::~Machine() = default;

uint8_t* Machine::text_memory() {
  return ram_.get() + kTextMemory;
}

const uint8_t* Machine::text_memory() const {
  return ram_.get() + kTextMemory;
}

void Machine::record(BusEvent::Kind kind, uint32_t address, uint16_t value, const Regs& regs) {
  if (tracing_ && (trace_kinds_ & trace_bit(kind)))
    trace_.push_back({kind, address, value, now_ps_, regs});
}

// For a write this runs before the VGA changes, so count and touch see the registers the write
// itself will meet: the map mask, the CRTC index, the place within a palette entry.
void Machine::watch(BusEvent::Kind kind, uint32_t address, uint16_t value, const Regs& regs) {
  if (tracing_) record(kind, address, value, regs);
  if (counting_) count(kind, address, value);
  if (touched_) touch(kind, address);
}

void Machine::set_touch_tracking(bool on) {
  if (on && !touched_) touched_ = std::make_unique<TouchedBytes>();
  if (!on) touched_.reset();
  update_watching();
}

void Machine::touch(BusEvent::Kind kind, uint32_t linear) {
  // Unsigned subtraction tests both ends at once: 0x9FFFF - 0xA0000 wraps to 0xFFFFFFFF, far past
  // the window's size.
  if (linear - kVgaWindow >= kVgaWindowSize) return;
  const auto offset = static_cast<uint16_t>(linear - kVgaWindow);
  // The planes' bytes as the VGA itself reaches them.
  const uint16_t address = vga_->plane_address(offset);
  if (kind == BusEvent::Kind::memory_read) {
    // A VGA read loads the latches of all four planes, whichever plane's byte the program
    // receives.
    for (auto& plane : touched_->read) plane.set(address);
  } else if (kind == BusEvent::Kind::memory_write) {
    const uint8_t planes = vga_->planes_for_write(offset);
    for (size_t p = 0; p < 4; ++p)
      if (planes & (1u << p)) touched_->written[p].set(address);
  }
}

void Machine::begin_routine(const void* function) {
  current_routine_ = routine_index(function);
  if (current_routine_ < 0) return;
  if (counting_) ++activity_.routines[static_cast<size_t>(current_routine_)].calls;
  if (call_tracing_)
    calls_.push_back({static_cast<uint16_t>(current_routine_), retraces_begun_, now_ps_});
}

void Machine::count(BusEvent::Kind kind, uint32_t address, uint16_t value) {
  Activity& a = activity_;
  const auto port_slot = [](uint32_t port) { return port - Activity::kFirstVgaPort; };
  const uint16_t crtc_index = vga_->general.crtc_index_port();
  switch (kind) {
    case BusEvent::Kind::memory_read:
      ++a.memory_reads;
      break;
    case BusEvent::Kind::memory_write: {
      ++a.memory_writes;
      if (current_routine_ >= 0) ++a.routines[static_cast<size_t>(current_routine_)].bytes;
      if (address - kVgaWindow >= kVgaWindowSize) break;
      const uint8_t planes = vga_->planes_for_write(static_cast<uint16_t>(address - kVgaWindow));
      for (int p = 0; p < 4; ++p)
        if (planes & (1u << p)) ++a.plane_bytes[static_cast<size_t>(p)];
      break;
    }
    case BusEvent::Kind::port_read:
      if (port_slot(address) < Activity::kVgaPorts) ++a.port_reads[port_slot(address)];
      break;
    case BusEvent::Kind::port_write:
    case BusEvent::Kind::port_write_word: {
      const bool word = kind == BusEvent::Kind::port_write_word;
      for (uint32_t port = address; port <= address + (word ? 1u : 0u); ++port)
        if (port_slot(port) < Activity::kVgaPorts) ++a.port_writes[port_slot(port)];
      if (address == vga_port::kDacWriteIndex) ++a.palette_loads;
      // Asks about the byte still to be written, so the third byte of a colour is the one that
      // counts the entry.
      if (address == vga_port::kDacData && vga_->dac.write_completes_entry()) ++a.palette_entries;
      // The start address registers through the data port, or index and data in one word.
      const auto is_start = [](unsigned index) {
        return index == Crtc::kStartAddressHigh || index == Crtc::kStartAddressLow;
      };
      // A byte write relies on the index already selected, while a word write to the index port
      // brings its own in the low byte. Setting both halves of the address therefore counts two.
      const bool to_start = (address == crtc_index + 1u && is_start(vga_->crtc.index)) ||
                            (word && address == crtc_index && is_start(value & 0xFF));
      if (to_start) ++a.start_address_writes;
      break;
    }
    case BusEvent::Kind::interrupt:
      if (address == 0x10) ++a.video_bios_calls;
      if (address == 0x16) {
        ++a.keyboard_bios_calls;
        // Function 00h always comes back with a keystroke it took from the buffer.
        if ((value >> 8) == 0x00) ++a.keys_taken;
      }
      break;
  }
}

// A retrace exactly at the target runs within this call. With retraces at 2 and 5, tick(5) from 0
// runs both and stops at 5, while tick(4) runs only the first.
void Machine::tick(int64_t ps) {
  const int64_t target = now_ps_ + ps;
  while (next_retrace_ps_ <= target) {
    now_ps_ = next_retrace_ps_;
    // Set before the events run, so a sink that ends the run by throwing leaves the next retrace
    // ahead of the clock, not due again.
    next_retrace_ps_ = vga_->timing().next_retrace_start(vga_->epoch_ps(), now_ps_);
    run_retrace_events();
  }
  now_ps_ = target;
}

void Machine::advance(int64_t ps) {
  last_was_status_read_ = false;
  tick(ps);
}

void Machine::wait_for_retrace() {
  const uint64_t before = retraces_begun_;
  while (retraces_begun_ == before) tick(next_retrace_ps_ - now_ps_);
}

void Machine::run_retrace_events() {
  // The count moves on first: during the events of retrace n, retraces_begun_ is already n + 1,
  // which is also what a state saved by the sink holds.
  const uint64_t n = retraces_begun_++;
  refresh_.index = n;
  if (sink_ && composing_) {
    vga_->compose(refresh_, text_memory(), kRomFont8x8.data(), n);
  }
  // Latching after composing keeps an address written since the last retrace out of refresh n. It
  // happens without a sink too, so the display state does not depend on the host.
  vga_->latch_start_address();
  if (sink_) sink_(refresh_);
  deliver_scheduled_keys(n);
}

void Machine::deliver_scheduled_keys(uint64_t retrace) {
  // Keys for the same retrace keep the order they were scheduled in. One that finds the buffer
  // full is gone for good, as the entry is erased whatever push returns.
  auto range = scheduled_keys_.equal_range(retrace);
  for (auto it = range.first; it != range.second; ++it) keyboard_bios_->push(it->second);
  scheduled_keys_.erase(range.first, range.second);
}

// Moves the pending retrace to where the new timing puts it; otherwise the old one would still
// fire. A word write calls this once, after both halves.
void Machine::after_port_write() {
  if (vga_->take_timing_change())
    next_retrace_ps_ = vga_->timing().next_retrace_start(vga_->epoch_ps(), now_ps_);
}

uint8_t Machine::port_read(uint16_t port) {
  tick(kAccessCostPs);
  const uint8_t value = vga_->owns_port(port) ? vga_->read_port(port, now_ps_) : 0xFF;
  if (watching_) watch(BusEvent::Kind::port_read, port, value);
  const bool status = port == vga_->general.status_port();
  // The first of two equal polls only returns. The second jumps the clock to the next change of
  // bit 3, yet returns the value read before the jump; a third then sees the new bit.
  const bool repeat = status && last_was_status_read_ && value == last_status_;
  last_was_status_read_ = status;
  last_status_ = value;
  if (repeat) {
    // Nothing can change the answer before bit 3 does: skip the idle polls.
    tick(vga_->timing().next_retrace_edge(vga_->epoch_ps(), now_ps_) - now_ps_);
  }
  return value;
}

void Machine::port_write(uint16_t port, uint8_t value) {
  tick(kAccessCostPs);
  last_was_status_read_ = false;
  if (watching_) watch(BusEvent::Kind::port_write, port, value);
  if (vga_->owns_port(port)) vga_->write_port(port, value, now_ps_);
  after_port_write();
}

void Machine::port_write_word(uint16_t port, uint16_t value) {
  tick(kAccessCostPs);
  last_was_status_read_ = false;
  if (watching_) watch(BusEvent::Kind::port_write_word, port, value);
  // Low half first: a word to an index port selects the register, then the high byte reaches its
  // data port.
  if (vga_->owns_port(port)) vga_->write_port(port, static_cast<uint8_t>(value), now_ps_);
  const uint16_t high_port = static_cast<uint16_t>(port + 1);
  if (vga_->owns_port(high_port))
    vga_->write_port(high_port, static_cast<uint8_t>(value >> 8), now_ps_);
  after_port_write();
}

void Machine::interrupt(uint8_t number, Regs& regs) {
  tick(kAccessCostPs);
  last_was_status_read_ = false;
  if (watching_) watch(BusEvent::Kind::interrupt, number, regs.ax, regs);
  switch (number) {
    case 0x10:
      video_bios_->call(regs);
      after_port_write();
      break;
    case 0x16:
      keyboard_bios_->call(regs);
      break;
    default: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "interrupt 0x%02X is not emulated", number);
      log_once(buf, buf);
    }
  }
}

// Names a region only when the whole run lies in it; several sends the caller to the byte loop. At
// AFFF:0000, 0x20 bytes span AFFF0-B000F, half of them in the graphics window, so the answer is
// several.
Machine::Region Machine::region_of(uint16_t segment, uint16_t offset, uint32_t count) {
  if (offset + count > 0x10000u) return Region::several;  // wraps within the segment
  const uint32_t start = static_cast<uint32_t>(segment) * 16u + offset;
  const uint32_t end = start + count;
  if (end > kMemorySize) return Region::several;  // wraps at 1 MiB
  if (start >= kVgaWindow && end <= kVgaWindow + kVgaWindowSize) return Region::vga;
  if (end <= kVgaWindow || (start >= kVgaWindow + kVgaWindowSize && end <= kRomStart))
    return Region::ram;
  if (start >= kRomStart) return Region::rom;
  return Region::several;
}

void Machine::move_block(uint16_t src_segment, uint16_t src_offset, uint16_t dst_segment,
                         uint16_t dst_offset, uint32_t count) {
  if (counting_) ++activity_.block_moves;
  // An empty run leaves last_was_status_read_ alone, as a loop of no accesses would.
  if (count == 0) return;
  if (!watching_) {
    const Region from = region_of(src_segment, src_offset, count);
    const Region to = region_of(dst_segment, dst_offset, count);
    const uint32_t s = linear(src_segment, src_offset);
    const uint32_t d = linear(dst_segment, dst_offset);
    // Each byte is read before it is written: a destination that starts inside the
    // source, above it, reads bytes the run itself wrote. memmove does not.
    const bool rereads = d > s && d < s + count;
    bool done = false;
    if (from == Region::vga && to == Region::vga) {
      done = vga_->move_run(static_cast<uint16_t>(s - kVgaWindow),
                            static_cast<uint16_t>(d - kVgaWindow), count);
    } else if ((from == Region::ram || from == Region::rom) && to == Region::ram && !rereads) {
      std::memmove(ram_.get() + d, ram_.get() + s, count);
      done = true;
    } else if ((from == Region::ram || from == Region::rom) && to == Region::rom) {
      done = true;  // reads of memory change nothing, writes to ROM are ignored
    }
    if (done) {
      // The single accesses replaced here would have ended a chain of status polls.
      last_was_status_read_ = false;
      return;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t v = memory_read(linear(src_segment, static_cast<uint16_t>(src_offset + i)));
    memory_write(linear(dst_segment, static_cast<uint16_t>(dst_offset + i)), v);
  }
}

void Machine::write_block(const uint8_t* bytes, uint16_t dst_segment, uint16_t dst_offset,
                          uint32_t count) {
  if (counting_) ++activity_.block_writes;
  store_block(dst_segment, dst_offset, bytes, 0, count);
}

void Machine::fill_block(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count) {
  if (counting_) ++activity_.block_fills;
  store_block(segment, offset, nullptr, value, count);
}

void Machine::store_block(uint16_t segment, uint16_t offset, const uint8_t* bytes, uint8_t value,
                          uint32_t count) {
  if (count == 0) return;
  if (!watching_) {
    const Region to = region_of(segment, offset, count);
    const uint32_t d = linear(segment, offset);
    bool done = to == Region::rom;
    if (to == Region::vga)
      done = vga_->write_run(static_cast<uint16_t>(d - kVgaWindow), bytes, value, count);
    if (to == Region::ram) {
      if (bytes != nullptr)
        std::memmove(ram_.get() + d, bytes, count);
      else
        std::memset(ram_.get() + d, value, count);
      done = true;
    }
    if (done) {
      last_was_status_read_ = false;
      return;
    }
  }
  for (uint32_t i = 0; i < count; ++i)
    memory_write(linear(segment, static_cast<uint16_t>(offset + i)),
                 bytes != nullptr ? bytes[i] : value);
}

// Delivery looks up exactly the number of the retrace that begins, so a key for one already served
// is not picked up by a later one.
void Machine::schedule_key(uint64_t retrace, uint16_t key_word) {
  scheduled_keys_.emplace(retrace, key_word);
}

bool Machine::push_key(uint16_t key_word) {
  return keyboard_bios_->push(key_word);
}

size_t Machine::keys_buffered() const {
  return keyboard_bios_->count();
}

Refresh Machine::compose_now() const {
  Refresh r;
  r.index = retraces_begun_;
  vga_->compose(r, ram_.get() + kTextMemory, kRomFont8x8.data(), retraces_begun_);
  return r;
}

namespace {

// 192 pages of 4 KiB, up to C0000. The ROM is left out because bus writes cannot change it.
constexpr size_t kRamPages = Machine::kRomStart / MachineState::kPageBytes;
constexpr size_t kPlanePages = Vga::kPlaneSize / MachineState::kPageBytes;

bool all_zero(const uint8_t* p) {
  static const MachineState::Page zeros{};
  return std::memcmp(p, zeros.data(), MachineState::kPageBytes) == 0;
}

}  // namespace

MachineState Machine::save_state(const MachineState* previous) const {
  MachineState s;
  s.pages.reserve(kRamPages + 4 * kPlanePages);
  const auto keep = [&](const uint8_t* bytes) {
    // The place this page is about to take, and its place in previous too. Each way out of keep
    // adds exactly one entry, null included, or later pages would be compared and restored at the
    // wrong place.
    const size_t i = s.pages.size();
    if (all_zero(bytes)) {
      s.pages.emplace_back();
      return;
    }
    if (previous && i < previous->pages.size() && previous->pages[i] &&
        std::memcmp(previous->pages[i]->data(), bytes, MachineState::kPageBytes) == 0) {
      s.pages.push_back(previous->pages[i]);
      return;
    }
    auto page = std::make_shared<MachineState::Page>();
    std::memcpy(page->data(), bytes, MachineState::kPageBytes);
    s.pages.push_back(std::move(page));
  };
  for (size_t i = 0; i < kRamPages; ++i) keep(ram_.get() + i * MachineState::kPageBytes);
  // Page i of plane p lands at 192 + 16p + i, so page 3 of plane 2 is entry 227; restore_state
  // counts the same way.
  for (int p = 0; p < 4; ++p)
    for (size_t i = 0; i < kPlanePages; ++i) keep(vga_->plane(p) + i * MachineState::kPageBytes);
  s.vga = vga_->registers();
  s.now_ps = now_ps_;
  s.retraces_begun = retraces_begun_;
  s.next_retrace_ps = next_retrace_ps_;
  s.last_was_status_read = last_was_status_read_;
  s.last_status = last_status_;
  s.scheduled_keys = scheduled_keys_;
  s.routine_depth = routine_depth_;
  s.current_routine = current_routine_;
  return s;
}

// The state must come from save_state, as its pages are indexed without a look at how many there
// are.
void Machine::restore_state(const MachineState& s) {
  const auto put = [](uint8_t* bytes, const std::shared_ptr<const MachineState::Page>& page) {
    if (page)
      std::memcpy(bytes, page->data(), MachineState::kPageBytes);
    else if (!all_zero(bytes))  // untouched pages of the calloc stay unmapped
      std::memset(bytes, 0, MachineState::kPageBytes);
  };
  for (size_t i = 0; i < kRamPages; ++i) put(ram_.get() + i * MachineState::kPageBytes, s.pages[i]);
  for (int p = 0; p < 4; ++p) {
    uint8_t* plane = vga_->plane_for_writing(p);
    for (size_t i = 0; i < kPlanePages; ++i)
      put(plane + i * MachineState::kPageBytes, s.pages[kRamPages + p * kPlanePages + i]);
  }
  vga_->set_registers(s.vga);
  now_ps_ = s.now_ps;
  retraces_begun_ = s.retraces_begun;
  next_retrace_ps_ = s.next_retrace_ps;
  last_was_status_read_ = s.last_was_status_read;
  last_status_ = s.last_status;
  scheduled_keys_ = s.scheduled_keys;
  routine_depth_ = s.routine_depth;
  current_routine_ = s.current_routine;
}

void Machine::log_once(const std::string& key, const std::string& message) {
  if (!logged_.insert(key).second) return;
  if (log_) {
    log_(message);
  } else {
    std::fprintf(stderr, "tav: %s\n", message.c_str());
  }
}

Machine* Machine::current_ = nullptr;

MachineScope::MachineScope(Machine& machine) : previous_(Machine::current_) {
  // update_following acts only for the installed machine, so current_ has to be set first.
  Machine::current_ = &machine;
  machine.update_following();
}
MachineScope::~MachineScope() {
  // Scopes have to end in the reverse order of their start, since each puts back the machine it
  // found. When that was none, routine following goes off.
  Machine::current_ = previous_;
  Machine::routines_followed = previous_ && previous_->following();
}

void Machine::no_machine() {
  std::fprintf(stderr, "tav: no emulated machine is installed\n");
  std::abort();
}

}  // namespace platform::pc
