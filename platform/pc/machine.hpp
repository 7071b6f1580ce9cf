// The emulated PC: a 1 MiB real-mode address space, the I/O port bus, the VGA, the
// video and keyboard BIOS, and the virtual clock that makes every run frame-exact.
//
// Memory map
//   00000-9FFFF  RAM (the BIOS data area at 0040:0000 holds the keyboard buffer,
//                video mode, cursor position and shape, as on a real PC)
//   A0000-AFFFF  VGA graphics window: four 64 KiB planes behind the sequencer and
//                graphics controller (map mask, chain-4, latches, bit mask, ...)
//   B0000-B7FFF  RAM (no monochrome adapter)
//   B8000-BFFFF  colour text memory (its own 32 KiB, read by the text scan-out)
//   C0000-FFFFF  ROM: the video BIOS's 8x8 font lives at C000:xxxx; writes ignored
//
// Time
//   Every port access and every BIOS call costs 1 us of virtual time; memory costs
//   nothing. A status read (0x3DA) returning the same value as the bus operation right
//   before it, which was also a status read, lets the clock jump to the next change of
//   bit 3. When retrace n begins the machine, in this order: composes refresh n,
//   latches the start address for refresh n + 1, hands refresh n to the sink, then
//   puts the keystrokes scheduled for n into the keyboard buffer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/pc/activity.hpp"
#include "platform/pc/bios_data_area.hpp"
#include "platform/pc/bus_event.hpp"
#include "platform/pc/machine_state.hpp"
#include "platform/pc/refresh.hpp"
#include "platform/pc/touched.hpp"
#include "platform/pc/vga/vga.hpp"
#include "platform/seam/dos.hpp"

namespace platform::pc {

// Thrown through the running program by a sink that wants the run to end (window
// closed, refresh limit reached). The machine stays consistent.
struct StopRun {
  int status = 0;
};

class Machine {
 public:
  static constexpr uint32_t kMemorySize = 1u << 20;
  static constexpr int64_t kAccessCostPs = 1'000'000;  // 1 us
  static constexpr uint32_t kVgaWindow = 0xA0000, kVgaWindowSize = 0x10000;
  static constexpr uint32_t kTextMemory = 0xB8000;
  static constexpr uint32_t kRomStart = 0xC0000;

  // Powers on and sets video mode 3, as DOS leaves the machine for a program.
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The bus, as the seam reaches it. Each port access and interrupt costs 1 us.
  uint8_t port_read(uint16_t port);
  void port_write(uint16_t port, uint8_t value);
  void port_write_word(uint16_t port, uint16_t value);
  // Inline: the drawing code makes tens of thousands of these per frame.
  uint8_t memory_read(uint32_t linear) {
    linear &= kMemorySize - 1;
    last_was_status_read_ = false;
    const uint8_t value = linear - kVgaWindow < kVgaWindowSize
                              ? vga_->read_memory(static_cast<uint16_t>(linear - kVgaWindow))
                              : ram_[linear];
    if (watching_) watch(BusEvent::Kind::memory_read, linear, value);
    return value;
  }
  void memory_write(uint32_t linear, uint8_t value) {
    linear &= kMemorySize - 1;
    last_was_status_read_ = false;
    if (watching_) watch(BusEvent::Kind::memory_write, linear, value);
    if (linear - kVgaWindow < kVgaWindowSize) {
      vga_->write_memory(static_cast<uint16_t>(linear - kVgaWindow), value);
    } else if (linear < kRomStart) {
      ram_[linear] = value;
    }
  }
  // The seam's block forms (dos.hpp): exactly the loop of memory_read and memory_write
  // each stands for. Where nothing could tell the difference they take a short path:
  // no trace and no counts, no offset wrapping in its segment, each run wholly in RAM,
  // in ROM or in the graphics window, and a VGA that can do the run at once (see
  // Vga::move_run).
  void move_block(uint16_t src_segment, uint16_t src_offset, uint16_t dst_segment,
                  uint16_t dst_offset, uint32_t count);
  void write_block(const uint8_t* bytes, uint16_t dst_segment, uint16_t dst_offset, uint32_t count);
  void fill_block(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count);
  // Segment * 16 + offset, wrapping at 1 MiB.
  static uint32_t linear(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) * 16u + offset) & (kMemorySize - 1);
  }
  void interrupt(uint8_t number, Regs& regs);

  // Virtual time.
  int64_t now_ps() const { return now_ps_; }
  uint64_t retraces_begun() const { return retraces_begun_; }
  // Lets virtual time pass until the next vertical retrace has begun (its events
  // done). Used by the BIOS while it waits for a keystroke.
  void wait_for_retrace();
  // Lets `ps` of virtual time pass, with every retrace that begins in it.
  void advance(int64_t ps);

  // Host side.
  using RefreshSink = std::function<void(const Refresh&)>;
  void set_refresh_sink(RefreshSink sink) { sink_ = std::move(sink); }
  // The keystroke (scan code high, character low) enters the buffer when retrace
  // `retrace` begins, right after refresh `retrace` has been handed over.
  void schedule_key(uint64_t retrace, uint16_t key_word);
  // Enters the buffer now; false when the buffer is full and the key is dropped.
  bool push_key(uint16_t key_word);
  size_t keys_buffered() const;
  // Messages about things the program did that the machine does not emulate.
  using LogSink = std::function<void(const std::string&)>;
  void set_log_sink(LogSink sink) { log_ = std::move(sink); }

  // Counts of what the program does on the bus (activity.hpp), for the inside view and
  // the trace; off by default, and then they cost nothing. The host clears them when it
  // likes, e.g. at every refresh.
  void set_counting(bool on) {
    counting_ = on;
    update_watching();
    update_following();
  }
  bool counting() const { return counting_; }
  Activity& activity() { return activity_; }
  const Activity& activity() const { return activity_; }
  // Which bytes of each plane the program wrote and read (touched.hpp), gathered from
  // the moment this is turned on until it is turned off; null while off. The host
  // clears them when it likes, as it does the counts.
  void set_touch_tracking(bool on);
  TouchedBytes* touched() { return touched_.get(); }
  const TouchedBytes* touched() const { return touched_.get(); }

  // The library's routines as the program calls them: the build makes the library call
  // these on entry to and exit from every function of its own (routines.cpp). Counted
  // into the activity while counting, listed while the call trace is on.
  void routine_entered(const void* function) {
    if (routine_depth_++ == 0) begin_routine(function);
  }
  void routine_left() {
    if (routine_depth_ > 0 && --routine_depth_ == 0) current_routine_ = -1;
  }
  void set_call_trace(bool on) {
    call_tracing_ = on;
    update_following();
  }
  // Follows the calls' depth without counting them, so that it is right whenever
  // counting starts: a run that goes back and counts only the refresh it goes to.
  void set_following_routines(bool on) {
    following_ = on;
    update_following();
  }
  // The machine the seam acts on, null when none is installed.
  static Machine* installed() { return current_; }
  // Whether the installed machine counts or lists the routine calls: the hooks' one
  // test. Turned on in the middle of a call, the depth starts from that call's inside;
  // a call's end at depth 0 is then taken as the end of the outermost one.
  static inline bool routines_followed = false;
  const std::vector<RoutineCall>& calls() const { return calls_; }
  void clear_calls() { calls_.clear(); }

  // Tests and the trace.
  void set_trace(bool on) {
    tracing_ = on;
    update_watching();
  }
  // Limits the trace to some kinds: a bit per BusEvent::Kind, all by default.
  void set_trace_kinds(uint32_t mask) { trace_kinds_ = mask; }
  static constexpr uint32_t trace_bit(BusEvent::Kind k) { return 1u << static_cast<int>(k); }
  const std::vector<BusEvent>& trace() const { return trace_; }
  void clear_trace() { trace_.clear(); }
  Vga& vga() { return *vga_; }
  const Vga& vga() const { return *vga_; }
  uint8_t* ram() { return ram_.get(); }  // the whole 1 MiB, ROM region included
  uint8_t* text_memory();                // B8000-BFFFF
  const uint8_t* text_memory() const;
  // Composes what the display would show now, without a retrace.
  Refresh compose_now() const;
  // Refresh timing of the registers as they stand.
  const FrameTiming& timing() const { return vga_->timing(); }

  // The machine as the program has it now, and back to such a moment. Pages equal to
  // `previous`'s are shared with it. The host's side (sinks, counts, trace, what was
  // logged) stays as it is.
  MachineState save_state(const MachineState* previous = nullptr) const;
  void restore_state(const MachineState& state);
  // Whether retraces compose their refresh for the sink: a run going back skips the
  // pictures on the way. On by default.
  void set_composing(bool on) { composing_ = on; }

  // The BIOS's own record, kept where a real BIOS keeps it; its fields are named in
  // bios_data_area.hpp.
  uint8_t bda_byte(uint16_t offset) const { return ram_[bda::kLinear + offset]; }
  uint16_t bda_word(uint16_t offset) const {
    return static_cast<uint16_t>(ram_[bda::kLinear + offset] |
                                 (ram_[bda::kLinear + offset + 1] << 8));
  }
  void set_bda_byte(uint16_t offset, uint8_t v) { ram_[bda::kLinear + offset] = v; }
  void set_bda_word(uint16_t offset, uint16_t v) {
    ram_[bda::kLinear + offset] = static_cast<uint8_t>(v);
    ram_[bda::kLinear + offset + 1] = static_cast<uint8_t>(v >> 8);
  }
  void log_once(const std::string& key, const std::string& message);

 private:
  friend class VideoBios;
  friend class MachineScope;
  friend Machine& current_machine();
  [[noreturn]] static void no_machine();
  static Machine* current_;
  friend class KeyboardBios;

  void tick(int64_t ps);      // advance with retrace events
  void run_retrace_events();  // at now_ps_, retrace number retraces_begun_
  void record(BusEvent::Kind kind, uint32_t address, uint16_t value, const Regs& regs = {});
  // The trace and the counts, before the access takes effect.
  void watch(BusEvent::Kind kind, uint32_t address, uint16_t value, const Regs& regs = {});
  void count(BusEvent::Kind kind, uint32_t address, uint16_t value);
  void deliver_scheduled_keys(uint64_t retrace);
  // Where a run of bytes lies, for the block forms' short path.
  enum class Region : uint8_t { ram, rom, vga, several };
  static Region region_of(uint16_t segment, uint16_t offset, uint32_t count);
  // write_block, or fill_block with `value` when `bytes` is null.
  void store_block(uint16_t segment, uint16_t offset, const uint8_t* bytes, uint8_t value,
                   uint32_t count);
  void after_port_write();  // the timing may have changed
  void update_watching() { watching_ = tracing_ || counting_ || touched_ != nullptr; }
  void update_following() const {
    if (current_ == this) routines_followed = following();
  }
  bool following() const { return counting_ || call_tracing_ || following_; }
  void begin_routine(const void* function);
  void touch(BusEvent::Kind kind, uint32_t linear);

  // From calloc: the pages of the megabyte that the program never touches (most of it)
  // cost a run nothing, not even the faults of clearing them.
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> ram_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<class VideoBios> video_bios_;
  std::unique_ptr<class KeyboardBios> keyboard_bios_;

  int64_t now_ps_ = 0;
  uint64_t retraces_begun_ = 0;
  int64_t next_retrace_ps_ = 0;

  // For the jump of a repeated status poll.
  bool last_was_status_read_ = false;
  uint8_t last_status_ = 0;

  RefreshSink sink_;
  Refresh refresh_;
  bool composing_ = true;
  std::multimap<uint64_t, uint16_t> scheduled_keys_;
  LogSink log_;
  std::set<std::string> logged_;

  bool tracing_ = false;
  bool counting_ = false;
  bool watching_ = false;  // any of the three: one test on the memory paths
  Activity activity_;
  std::unique_ptr<TouchedBytes> touched_;
  // Depth of the library's calls in progress while they are followed; the outermost
  // call's table place, -1 for none or one the table does not name.
  uint32_t routine_depth_ = 0;
  int current_routine_ = -1;
  bool call_tracing_ = false;
  bool following_ = false;
  std::vector<RoutineCall> calls_;
  uint32_t trace_kinds_ = ~0u;
  std::vector<BusEvent> trace_;
};

// Installs a machine as the one the seam (dos.hpp) acts on, for the scope's lifetime.
class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

inline Machine& current_machine() {
  if (!Machine::current_) Machine::no_machine();
  return *Machine::current_;
}

}  // namespace platform::pc
