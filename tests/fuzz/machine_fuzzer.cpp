// libFuzzer target: the emulated PC driven by an arbitrary program.
//
// An input is a sequence of operations, each an opcode byte and its operands (missing
// bytes read as 0). Whatever the registers end up holding — odd start addresses, huge
// offsets, a line compare inside the display, 32 scan lines per row, unknown modes,
// absurd CRTC timing — every scan-out has to stay inside the machine's memory (the
// sanitizers watch that) and every operation has to come back (libFuzzer's -timeout
// watches that). On top, a few invariants that any register contents must keep are
// checked here and abort the input when broken; among them, that composing again into
// the Refresh that holds the last picture (where the scan-out may reuse its work)
// gives the picture that composing from nothing gives.
//
// Budgets keep one input cheap rather than make it safe: pictures can reach
// 2304 x 1024 pixels, and a timing of 80 dots per frame has thousands of retraces per
// millisecond of virtual time.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/seam/dos.hpp"
#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"
#include "platform/pc/video_bios.hpp"

namespace {

using platform::Regs;
using platform::pc::GraphicsController;
using platform::pc::Machine;
using platform::pc::Refresh;
using platform::pc::Sequencer;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t word() {
    const uint8_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
  }
  uint32_t linear() {
    const uint16_t lo = word();
    return static_cast<uint32_t>(lo | (byte() << 16));  // 24 bits: past 1 MiB too
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "machine_fuzzer: %s\n", what);
  std::abort();
}

constexpr int64_t kMicrosecond = 1'000'000;
// Per input.
constexpr uint64_t kPixelBudget = 8u << 20;
constexpr int64_t kVirtualTimeBudgetPs = 2'000'000 * kMicrosecond;  // 2 s
constexpr int kSinkRefreshBudget = 24;

void check_refresh(const Refresh& r) {
  if (r.width <= 0 || r.height <= 0) fail("a refresh without pixels");
  if (r.rgb.size() != static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 3)
    fail("a refresh whose pixel buffer does not match its size");
  if (!std::isfinite(r.rate_hz) || r.rate_hz <= 0) fail("a refresh without a refresh rate");
}

void check_same(const Refresh& again, const Refresh& afresh, const char* what) {
  if (again.width != afresh.width || again.height != afresh.height ||
      again.rate_hz != afresh.rate_hz || again.rgb != afresh.rgb)
    fail(what);
}

// The graphics window written out plainly from the VGA's rules, as a second opinion on
// every access the fuzzer makes there: the machine may take shortcuts for the common
// register settings, and they must land where the rules say.
class WindowModel {
 public:
  static constexpr uint32_t kStart = 0xA0000, kSize = 0x10000;
  static bool inside(uint32_t linear) { return linear - kStart < kSize; }

  struct Write {
    uint16_t address = 0;
    uint8_t enabled = 0;
    std::array<uint8_t, 4> planes{};  // the bytes at `address` afterwards
  };

  // `V` is the VGA or a Shadow of it: registers `seq` and `gc`, `plane(p)`, `latch(p)`.
  template <typename V>
  static Write write(const V& v, uint16_t offset, uint8_t value) {
    Write w;
    w.address = offset;
    w.enabled = v.seq.reg[Sequencer::kMapMask] & 0x0F;
    if (v.seq.reg[Sequencer::kMemoryMode] & 0x08) {  // chain-4: the low address bits pick the plane
      w.enabled &= static_cast<uint8_t>(1u << (offset & 3));
      w.address = static_cast<uint16_t>(offset & ~3u);
    }
    const uint8_t* gc = v.gc.reg.data();
    const int rotate = gc[3] & 7, function = (gc[3] >> 3) & 3, mode = gc[5] & 3;
    const uint8_t rotated = static_cast<uint8_t>((value >> rotate) | (value << (8 - rotate)));
    for (int p = 0; p < 4; ++p) {
      const uint8_t old = v.plane(p)[w.address];
      const uint8_t latch = v.latch(p);
      const uint8_t bit = static_cast<uint8_t>(1u << p);
      if (!(w.enabled & bit)) {
        w.planes[static_cast<size_t>(p)] = old;
        continue;
      }
      if (mode == 1) {
        w.planes[static_cast<size_t>(p)] = latch;
        continue;
      }
      const uint8_t set_reset = (gc[0] & bit) ? 0xFF : 0x00;
      uint8_t data = mode == 0   ? ((gc[1] & bit) ? set_reset : rotated)
                     : mode == 2 ? ((value & bit) ? 0xFF : 0x00)
                                 : set_reset;
      if (function == 1) data &= latch;
      if (function == 2) data |= latch;
      if (function == 3) data ^= latch;
      const uint8_t mask = mode == 3 ? static_cast<uint8_t>(gc[8] & rotated) : gc[8];
      w.planes[static_cast<size_t>(p)] =
          static_cast<uint8_t>((data & mask) | (latch & static_cast<uint8_t>(~mask)));
    }
    return w;
  }

  // `planes`: which of the four to look at (the other byte of a word may have stored
  // into the others since).
  static void check(const platform::pc::Vga& v, const Write& w, uint8_t planes = 0x0F) {
    for (int p = 0; p < 4; ++p)
      if ((planes & (1 << p)) && v.plane(p)[w.address] != w.planes[static_cast<size_t>(p)])
        fail("a write to the graphics window changed a plane other than the rules say");
  }

  // The byte a read returns; it also loads the latches from the address.
  template <typename V>
  static uint8_t read(const V& v, uint16_t offset, uint16_t* address) {
    int plane = v.gc.reg[GraphicsController::kReadMapSelect] & 3;
    *address = offset;
    if (v.seq.reg[Sequencer::kMemoryMode] & 0x08) {
      plane = offset & 3;
      *address = static_cast<uint16_t>(offset & ~3u);
    }
    if (!(v.gc.reg[GraphicsController::kGraphicsMode] & 0x08)) return v.plane(plane)[*address];
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
      if (!(v.gc.reg[GraphicsController::kColourDontCare] & (1 << p))) continue;
      const uint8_t want = (v.gc.reg[GraphicsController::kColourCompare] & (1 << p)) ? 0xFF : 0x00;
      result &= static_cast<uint8_t>(~(v.plane(p)[*address] ^ want));
    }
    return result;
  }

  static void check_latches(const platform::pc::Vga& v, uint16_t address) {
    for (int p = 0; p < 4; ++p)
      if (v.latch(p) != v.plane(p)[address]) fail("a read left the latches unloaded");
  }
};

// The planes and latches of a VGA copied aside with its registers, for a block call to
// be foreseen byte by byte through the model before the machine does it at once.
class Shadow {
 public:
  // Kept from block to block, so that its buffers are not allocated anew each time.
  void load(const platform::pc::Vga& v) {
    seq = v.seq;
    gc = v.gc;
    for (int p = 0; p < 4; ++p) {
      planes_[static_cast<size_t>(p)].assign(v.plane(p), v.plane(p) + WindowModel::kSize);
      latches_[static_cast<size_t>(p)] = v.latch(p);
    }
  }
  const uint8_t* plane(int p) const { return planes_[static_cast<size_t>(p)].data(); }
  uint8_t latch(int p) const { return latches_[static_cast<size_t>(p)]; }

  uint8_t read(uint16_t offset) {
    uint16_t address;
    const uint8_t value = WindowModel::read(*this, offset, &address);
    for (size_t p = 0; p < 4; ++p) latches_[p] = planes_[p][address];
    return value;
  }
  void write(uint16_t offset, uint8_t value) {
    const WindowModel::Write w = WindowModel::write(*this, offset, value);
    for (size_t p = 0; p < 4; ++p) planes_[p][w.address] = w.planes[p];
  }

  void check(const platform::pc::Vga& v) const {
    for (int p = 0; p < 4; ++p) {
      if (std::memcmp(v.plane(p), plane(p), WindowModel::kSize) != 0)
        fail("a block call left a plane other than its bytes one by one would");
      if (v.latch(p) != latch(p)) fail("a block call left the latches other than its bytes would");
    }
  }

  platform::pc::Sequencer seq;
  platform::pc::GraphicsController gc;

 private:
  std::array<std::vector<uint8_t>, 4> planes_;
  std::array<uint8_t, 4> latches_{};
};

uint32_t linear_of(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) * 16u + offset) & (Machine::kMemorySize - 1);
}

class Run {
 public:
  explicit Run(const uint8_t* data, size_t size) : in_(data, size), scope_(m_) {
    m_.set_log_sink([](const std::string&) {});
  }

  void go() {
    while (!in_.done()) {
      const int64_t before = m_.now_ps();
      try {
        step();
      } catch (const platform::pc::StopRun&) {
        // The sink ran out of budget; the machine carries on without one.
        m_.set_refresh_sink({});
      }
      if (m_.now_ps() < before) fail("virtual time ran backwards");
      if (m_.keys_buffered() > 15) fail("more than 15 keystrokes in the buffer");
    }
    const uint8_t* rom = m_.ram() + platform::pc::VideoBios::kRomSegment * 16u;
    const uint8_t* font = platform::pc::kRomFont8x8.data();
    if (std::memcmp(rom + platform::pc::VideoBios::kFontLowOffset, font, 128 * 8) != 0 ||
        std::memcmp(rom + platform::pc::VideoBios::kFontHighOffset, font + 128 * 8, 128 * 8) != 0)
      fail("a write reached the ROM font");
  }

 private:
  bool may_compose() const { return pixels_ < kPixelBudget; }

  const platform::pc::Vga& vga() const { return m_.vga(); }

  void write_checked(uint32_t at, uint8_t value) {
    at &= Machine::kMemorySize - 1;
    if (!WindowModel::inside(at)) {
      m_.memory_write(at, value);
      return;
    }
    const auto expect =
        WindowModel::write(vga(), static_cast<uint16_t>(at - WindowModel::kStart), value);
    m_.memory_write(at, value);
    WindowModel::check(vga(), expect);
  }

  void read_checked(uint32_t at) {
    at &= Machine::kMemorySize - 1;
    if (!WindowModel::inside(at)) {
      m_.memory_read(at);
      return;
    }
    uint16_t address;
    const uint8_t expect =
        WindowModel::read(vga(), static_cast<uint16_t>(at - WindowModel::kStart), &address);
    if (m_.memory_read(at) != expect) fail("a read of the graphics window returned a wrong byte");
    WindowModel::check_latches(vga(), address);
  }

  // The two bytes of a word never share a plane byte (different addresses, or under
  // chain-4 one address in different planes), so both can be foreseen from the state
  // before.
  void pokew_checked(uint16_t segment, uint16_t offset, uint16_t value) {
    const uint16_t high_offset = static_cast<uint16_t>(offset + 1);
    const uint32_t lo = linear_of(segment, offset), hi = linear_of(segment, high_offset);
    WindowModel::Write expect[2];
    const bool in[2] = {WindowModel::inside(lo), WindowModel::inside(hi)};
    if (in[0])
      expect[0] = WindowModel::write(vga(), static_cast<uint16_t>(lo - WindowModel::kStart),
                                     static_cast<uint8_t>(value));
    if (in[1])
      expect[1] = WindowModel::write(vga(), static_cast<uint16_t>(hi - WindowModel::kStart),
                                     static_cast<uint8_t>(value >> 8));
    platform::pokew(segment, offset, value);
    for (int k = 0; k < 2; ++k)
      if (in[k])
        WindowModel::check(
            vga(), expect[k],
            (in[0] && in[1] && expect[0].address == expect[1].address) ? expect[k].enabled : 0x0F);
  }

  void peekw_checked(uint16_t segment, uint16_t offset) {
    const uint32_t lo = linear_of(segment, offset);
    const uint32_t hi = linear_of(segment, static_cast<uint16_t>(offset + 1));
    if (!WindowModel::inside(lo) || !WindowModel::inside(hi)) {
      platform::peekw(segment, offset);
      return;
    }
    uint16_t address[2];
    const uint16_t expect = static_cast<uint16_t>(
        WindowModel::read(vga(), static_cast<uint16_t>(lo - WindowModel::kStart), &address[0]) |
        (WindowModel::read(vga(), static_cast<uint16_t>(hi - WindowModel::kStart), &address[1])
         << 8));
    if (platform::peekw(segment, offset) != expect)
      fail("a word read of the graphics window returned wrong bytes");
    WindowModel::check_latches(vga(), address[1]);
  }

  // A block move, fill or write through the seam: foreseen byte by byte, the model's
  // way, on a Shadow of the planes and a copy of memory, then checked against what the
  // machine did, at once where it could. With bit 4 of `pick` the machine counts its
  // bus activity, which keeps it on the byte-by-byte path.
  void block(uint8_t pick) {
    // Mostly the graphics window and text memory, where the machine has short paths.
    const uint8_t where = in_.byte();
    const auto segment = [&](int kind) {
      const uint16_t any = in_.word();
      return kind == 0 ? uint16_t{0xA000} : kind == 1 ? uint16_t{0xB800} : any;
    };
    const uint16_t src_segment = segment(where & 3), src_offset = in_.word();
    const uint16_t dst_segment = segment((where >> 2) & 3), dst_offset = in_.word();
    // Up to 2 KiB, or now and then a whole segment: enough to wrap any offset, and the
    // model's byte loop stays cheap.
    const uint16_t size = in_.word();
    const uint32_t count = (pick & 0x3C) == 0x3C ? 0x10000u : size & 0x7FFu;
    const uint8_t value = in_.byte();
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value + 7 * i);

    Shadow& shadow = shadow_;
    shadow.load(vga());
    std::vector<uint8_t>& memory = memory_;
    memory.assign(m_.ram(), m_.ram() + Machine::kMemorySize);
    const auto read = [&](uint32_t at) {
      return WindowModel::inside(at) ? shadow.read(static_cast<uint16_t>(at - WindowModel::kStart))
                                     : memory[at];
    };
    const auto write = [&](uint32_t at, uint8_t v) {
      if (WindowModel::inside(at))
        shadow.write(static_cast<uint16_t>(at - WindowModel::kStart), v);
      else if (at < Machine::kRomStart)
        memory[at] = v;
    };
    const auto dst = [&](uint32_t i) {
      return linear_of(dst_segment, static_cast<uint16_t>(dst_offset + i));
    };
    m_.set_counting((pick & 0x10) != 0);
    switch (pick & 3) {
      case 1:
        for (uint32_t i = 0; i < count; ++i) write(dst(i), value);
        platform::fmemset(dst_segment, dst_offset, value, count);
        break;
      case 2:
        for (uint32_t i = 0; i < count; ++i) write(dst(i), bytes[i]);
        platform::movedata(bytes.data(), dst_segment, dst_offset, count);
        break;
      default:
        for (uint32_t i = 0; i < count; ++i)
          write(dst(i), read(linear_of(src_segment, static_cast<uint16_t>(src_offset + i))));
        platform::movedata(src_segment, src_offset, dst_segment, dst_offset, count);
        break;
    }
    m_.set_counting(false);
    shadow.check(vga());
    if (std::memcmp(memory.data(), m_.ram(), Machine::kMemorySize) != 0)
      fail("a block call left memory other than its bytes one by one would");
  }

  void count(const Refresh& r) {
    pixels_ += static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height);
  }

  // Into the same Refresh every time, as the machine does at each retrace; or into a
  // copy of it made earlier, or into the copy swapped in. With bit 0 of `how`, also
  // into a new Refresh, which compares the two and leaves the scan-out nothing to
  // reuse for the next time.
  void compose(uint8_t how) {
    if (!may_compose()) return;
    if (how & 2) {
      spare_ = kept_;
    }
    if (how & 4) std::swap(kept_, spare_);
    const bool verify = how & 1;
    m_.vga().compose(kept_, m_.text_memory(), platform::pc::kRomFont8x8.data(),
                     m_.retraces_begun());
    check_refresh(kept_);
    count(kept_);
    if (!verify) return;
    const Refresh afresh = m_.compose_now();
    count(afresh);
    check_same(kept_, afresh, "a picture composed again differs from one composed afresh");
  }

  void install_sink() {
    // The start address the next refresh is composed with.
    used_start_ = m_.vga().latched_start_address();
    m_.set_refresh_sink([this](const Refresh& r) {
      check_refresh(r);
      count(r);
      // The machine has latched the next start address by now; while it stays the same,
      // a graphics picture composed now must be the one just handed over. Every other
      // time only, so that the machine's own Refresh gets to be composed again.
      const uint16_t latched = m_.vga().latched_start_address();
      if (latched == used_start_ && m_.vga().ac.graphics() && (sink_refreshes_ & 1) &&
          may_compose()) {
        const Refresh afresh = m_.compose_now();
        count(afresh);
        check_same(r, afresh, "a refresh differs from the same picture composed afresh");
      }
      used_start_ = latched;
      if (++sink_refreshes_ >= kSinkRefreshBudget || !may_compose()) throw platform::pc::StopRun{};
    });
  }

  void pass_time(int64_t ps) {
    const int64_t left = kVirtualTimeBudgetPs - spent_ps_;
    if (left <= 0) return;
    if (ps > left) ps = left;
    spent_ps_ += ps;
    m_.advance(ps);
  }

  // A register of one of the VGA's blocks through its index and data ports.
  void vga_register() {
    const uint8_t block = in_.byte() % 8;
    const uint8_t index = in_.byte();
    const uint8_t value = in_.byte();
    const uint16_t crtc = (m_.vga().general.misc_output & 1) ? 0x3D4 : 0x3B4;
    switch (block) {
      case 0:
        m_.port_write(0x3C4, index);
        m_.port_write(0x3C5, value);
        break;
      case 1:
        m_.port_write(crtc, index);
        m_.port_write(static_cast<uint16_t>(crtc + 1), value);
        break;
      case 2:
        m_.port_write_word(crtc, static_cast<uint16_t>(index | (value << 8)));
        break;
      case 3:
        m_.port_write(0x3CE, index);
        m_.port_write(0x3CF, value);
        break;
      case 4:
        // Through the flip-flop; bit 5 of the index byte is the display's on switch.
        m_.port_read(static_cast<uint16_t>(crtc + 6));
        m_.port_write(0x3C0, index);
        m_.port_write(0x3C0, value);
        break;
      case 5:
        m_.port_write(0x3C2, value);
        break;
      case 6:
        m_.port_write(0x3C8, index);
        for (int k = 0; k < 3; ++k) m_.port_write(0x3C9, in_.byte());
        break;
      default:
        m_.port_write(0x3C6, value);
        break;
    }
  }

  void bios_call() {
    const uint8_t pick = in_.byte();
    const uint8_t number = pick < 0xC0 ? ((pick & 1) ? 0x16 : 0x10) : in_.byte();
    Regs r;
    r.ax = in_.word();
    r.bx = in_.word();
    r.cx = in_.word();
    r.dx = in_.word();
    r.si = in_.word();
    r.di = in_.word();
    r.bp = in_.word();
    r.es = in_.word();
    r.zf = (pick & 2) != 0;
    // Function 0 waits for a keystroke, by design for ever if none comes: let one come.
    if (number == 0x16 && r.ah() == 0 && m_.keys_buffered() == 0)
      m_.schedule_key(m_.retraces_begun() + 1 + ((pick >> 4) & 3), r.bx);
    platform::int86(number, r);
  }

  void step() {
    switch (in_.byte() % 16) {
      case 0: {
        const uint16_t port = in_.word();
        m_.port_write(port, in_.byte());
        break;
      }
      case 1: {
        const uint16_t port = in_.word();
        m_.port_write_word(port, in_.word());
        break;
      }
      case 2: {
        // Mostly the VGA's ports, where every read means something.
        const uint8_t pick = in_.byte();
        m_.port_read(pick < 0xF0 ? static_cast<uint16_t>(0x3B0 + pick % 0x30) : in_.word());
        break;
      }
      case 3:
        vga_register();
        break;
      case 4: {
        const uint32_t at = in_.linear();
        write_checked(at, in_.byte());
        break;
      }
      case 5:
        read_checked(in_.linear());
        break;
      case 6: {
        // A run of bytes through the seam's segment:offset words, which wrap within
        // the segment; fills the planes faster than single writes.
        const uint16_t segment = in_.word();
        uint16_t offset = in_.word();
        const int count = 1 + in_.byte();
        const uint16_t value = in_.word();
        for (int k = 0; k < count; ++k, offset = static_cast<uint16_t>(offset + 2))
          pokew_checked(segment, offset, static_cast<uint16_t>(value + k));
        break;
      }
      case 7: {
        const uint16_t segment = in_.word();
        const uint16_t offset = in_.word();
        peekw_checked(segment, offset);
        break;
      }
      case 8:
        bios_call();
        break;
      case 9:
        pass_time((static_cast<int64_t>(in_.word()) + 1) * kMicrosecond / 4);
        break;
      case 10:
        compose(in_.byte());
        break;
      case 11:
        if (spent_ps_ < kVirtualTimeBudgetPs) {
          const uint64_t before = m_.retraces_begun();
          const int64_t t = m_.now_ps();
          m_.wait_for_retrace();
          if (m_.retraces_begun() <= before) fail("waited for a retrace that never began");
          spent_ps_ += m_.now_ps() - t;
        }
        break;
      case 12: {
        const uint8_t when = in_.byte();
        const uint16_t key = in_.word();
        if (when == 0) {
          m_.push_key(key);
        } else {
          m_.schedule_key(m_.retraces_begun() + when, key);
        }
        break;
      }
      case 13:
        if (sink_refreshes_ < kSinkRefreshBudget && may_compose()) install_sink();
        break;
      case 14: {
        // A retrace poll as a program writes it: the repeated reads let the clock jump.
        const uint16_t status = (m_.vga().general.misc_output & 1) ? 0x3DA : 0x3BA;
        const int reads = 1 + in_.byte() % 8;
        for (int k = 0; k < reads; ++k) m_.port_read(status);
        break;
      }
      default: {
        const uint8_t pick = in_.byte();
        if (pick >= 0xC0) {
          block(pick);
          break;
        }
        // A whole mode set, which the other operations reach only by luck.
        Regs r;
        r.ax = (pick & 1) ? 0x0013 : 0x0003;
        platform::int86(0x10, r);
        break;
      }
    }
  }

  Machine m_;
  Input in_;
  platform::pc::MachineScope scope_;
  Refresh kept_, spare_;
  Shadow shadow_;
  std::vector<uint8_t> memory_;
  uint16_t used_start_ = 0;
  uint64_t pixels_ = 0;
  int64_t spent_ps_ = 0;
  int sink_refreshes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run run(data, size);
  run.go();
  return 0;
}
