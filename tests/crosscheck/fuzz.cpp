#include "tests/crosscheck/fuzz.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/pc/machine.hpp"
#include "platform/seam/dos.hpp"
#include "tests/crosscheck/ports.hpp"
#include "tests/pc/modex_setup.hpp"

namespace crosscheck {

using namespace platform;

namespace {

// Numbers from the engine alone: its sequence is fixed by the standard, unlike the
// library's distributions.
class Dice {
 public:
  explicit Dice(uint32_t seed) : engine_(seed) {}
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
  uint8_t byte() { return static_cast<uint8_t>(engine_()); }
  uint16_t word() { return static_cast<uint16_t>(engine_()); }
  bool chance(uint32_t percent) { return below(100) < percent; }

 private:
  std::mt19937 engine_;
};

class Program {
 public:
  Program(Dice& dice, Peer peer) : d_(dice), peer_(peer) {}

  // The first number of a program's dice picks its mode.
  static bool chained(Dice& d) { return d.chance(50); }

  void run(int operations) {
    if (chained(d_)) {
      Regs r;
      r.ax = 0x13;
      int86(0x10, r);
      max_scan_ = 0x41;
      lines_ = 400;
      chained_ = true;
    } else {
      test_support::set_unchained_320x240();
      max_scan_ = 0x41;
      lines_ = 480;
    }
    for (int k = 0; k < operations; ++k) step();
  }

 private:
  uint16_t offset() { return d_.word(); }

  void step() {
    const uint32_t pick = d_.below(100);
    const bool qemu = peer_ == Peer::qemu;
    // Under chain-4 both peers part from a VGA after graphics controller writes and
    // after copies and reads through the latches, and DOSBox after map mask writes too
    // (README.md): a mode 13h program keeps to plain stores and the display's registers.
    if (chained_ && pick >= 44 && pick < (qemu ? 70 : 78)) return;
    // QEMU ignores the pel mask and pel panning; in mode 13h it shows nothing of a
    // window past its first 16,384 addresses, which a start address, a wider row or a
    // row height of one line reaches.
    if (qemu && ((pick >= 85 && pick < 87) || (pick >= 93 && pick < 95))) return;
    if (qemu && chained_ && ((pick >= 87 && pick < 93) || (pick >= 97 && pick < 98))) return;
    if (pick < 30) {
      pokeb(0xA000, offset(), d_.byte());
    } else if (pick < 36) {
      pokew(0xA000, offset(), d_.word());
    } else if (pick < 44) {
      // A run of bytes, as the drawing routines write rows.
      uint16_t at = offset();
      const uint32_t n = 1 + d_.below(240);
      const uint8_t v = d_.byte();
      const bool one_value = d_.chance(40);
      for (uint32_t i = 0; i < n; ++i, ++at)
        pokeb(0xA000, at, one_value ? v : static_cast<uint8_t>(v + i * 7));
    } else if (pick < 52) {
      // A copy through the latches or the processor, byte by byte.
      uint16_t from = offset(), to = offset();
      const uint32_t n = 1 + d_.below(160);
      for (uint32_t i = 0; i < n; ++i, ++from, ++to) pokeb(0xA000, to, peekb(0xA000, from));
    } else if (pick < 57) {
      (void)peekb(0xA000, offset());
    } else if (pick < 70) {
      graphics_register();
    } else if (pick < 78) {
      seq(0x02, static_cast<uint8_t>(d_.below(16)));
    } else if (pick < 83) {
      // Whole entries for DOSBox, which takes a component before its entry is complete
      // (README.md); any number of components for QEMU.
      outp(0x3C8, d_.byte());
      const uint32_t n = qemu ? 1 + d_.below(30) : 3 * (1 + d_.below(10));
      for (uint32_t i = 0; i < n; ++i) outp(0x3C9, static_cast<uint8_t>(d_.below(64)));
    } else if (pick < 85) {
      outp(0x3C7, d_.byte());
      const uint32_t n = 1 + d_.below(9);
      for (uint32_t i = 0; i < n; ++i) (void)inp(0x3C9);
    } else if (pick < 87) {
      outp(0x3C6, d_.chance(50) ? 0xFF : d_.byte());
    } else if (pick < 91) {
      // Unchained, the window stays below 64 KiB: neither peer wraps a row that runs
      // past the end of the planes (README.md). Start below 0x6000, at most 240 rows
      // of at most 160 bytes.
      const bool high = d_.chance(50);
      const uint8_t v = d_.byte();
      crtc(high ? 0x0C : 0x0D, static_cast<uint8_t>(high && !chained_ ? v % 0x60 : v));
    } else if (pick < 93) {
      crtc(0x13, static_cast<uint8_t>(d_.chance(70) || !chained_ ? 20 + d_.below(61) : d_.byte()));
    } else if (pick < 95) {
      // Pel panning counts half pixels in the 256-colour modes: even values only.
      if (d_.chance(70)) {
        ac(0x13, static_cast<uint8_t>(2 * d_.below(4)));
      } else {
        ac(0x10, static_cast<uint8_t>(d_.chance(50) ? 0x61 : 0x41));
      }
    } else if (pick < 97) {
      split();
    } else if (pick < 98) {
      static constexpr uint8_t kRowHeights[] = {0x40, 0x41, 0x43, 0xC0, 0xC1};
      max_scan_ = kRowHeights[d_.below(5)];
      // One line a row would show 480 rows of the unchained mode.
      if (!chained_ && max_scan_ == 0x40) max_scan_ = 0x41;
      // Line compare is off or lands on a row's first line: set it again.
      split_at(0x3FF);
    } else {
      read_back();
    }
  }

  void graphics_register() {
    static constexpr uint8_t kIndices[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x08};
    // The registers' defined bits only, as programs write them (README.md).
    static constexpr uint8_t kDefined[] = {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x0B, 0x0F, 0xFF};
    const uint32_t which = d_.below(8);
    const uint8_t index = kIndices[which];
    uint8_t value = static_cast<uint8_t>(d_.byte() & kDefined[which]);
    if (index == 0x08 && d_.chance(40)) value = 0xFF;
    if (index == 0x05) {
      gc_mode(value);
    } else {
      gc(index, value);
    }
  }

  // A split screen at the first line of a row: our picture has one line per row.
  void split() {
    const int per_row = ((max_scan_ & 0x1F) + 1) * ((max_scan_ & 0x80) ? 2 : 1);
    if (d_.chance(30)) {
      split_at(0x3FF);
    } else {
      split_at(static_cast<int>(1 + d_.below(static_cast<uint32_t>(lines_ / per_row))) * per_row -
               1);
    }
  }

  // The overflow register with the protection of registers 0-7 lifted, as programs
  // do: DOSBox keeps line compare's bit 8 protected too (README.md).
  void split_at(int line) {
    crtc(0x18, static_cast<uint8_t>(line));
    const uint8_t retrace_end = read_indexed(0x3D4, 0x11);
    crtc(0x11, static_cast<uint8_t>(retrace_end & 0x7F));
    crtc(0x07, static_cast<uint8_t>((read_indexed(0x3D4, 0x07) & ~0x10) | ((line >> 4) & 0x10)));
    crtc(0x11, retrace_end);
    crtc(0x09, static_cast<uint8_t>((max_scan_ & ~0x40) | ((line >> 3) & 0x40)));
  }

  void read_back() {
    switch (d_.below(3)) {
      case 0:
        outp(0x3CE, static_cast<uint8_t>(d_.below(9)));
        (void)inp(0x3CF);
        break;
      case 1:
        outp(0x3C4, static_cast<uint8_t>(d_.chance(50) ? 0x02 : 0x04));
        (void)inp(0x3C5);
        break;
      default: {
        static constexpr uint8_t kIndices[] = {0x07, 0x09, 0x0C, 0x0D, 0x13, 0x18};
        (void)read_indexed(0x3D4, kIndices[d_.below(6)]);
      }
    }
  }

  Dice& d_;
  Peer peer_;
  uint8_t max_scan_ = 0x41;
  int lines_ = 400;
  bool chained_ = false;
};

}  // namespace

FuzzPlan fuzz_plan(bool* only) {
  FuzzPlan plan{1, 8, 400};
  if (only != nullptr) *only = false;
  const char* asked = std::getenv("TAV_CROSSCHECK_FUZZ");
  if (asked == nullptr || *asked == '\0') return plan;
  unsigned seed = 0;
  int programs = 0, operations = 0;
  if (std::sscanf(asked, "%u,%d,%d", &seed, &programs, &operations) != 3 || programs < 1 ||
      operations < 1) {
    std::fprintf(stderr, "crosscheck: TAV_CROSSCHECK_FUZZ wants SEED,PROGRAMS,OPERATIONS\n");
    std::exit(2);
  }
  if (only != nullptr) *only = true;
  return {seed, programs, operations};
}

Dice program_dice(const FuzzPlan& plan, int program) {
  // Each program from a seed of its own, so that one can be run again alone.
  return Dice(plan.seed * 1'000'003u + static_cast<uint32_t>(program));
}

std::string fuzz_shot_name(const FuzzPlan& plan, int program) {
  Dice d = program_dice(plan, program);
  return "fuzz_" + std::to_string(plan.seed) + "_" + std::to_string(program) +
         (Program::chained(d) ? "_mode13" : "_unchained");
}

void record_fuzz(Session& session, const FuzzPlan& plan) {
  platform::pc::Machine m;
  for (int k = 0; k < plan.programs; ++k) {
    Dice dice = program_dice(plan, k);
    session.run(m, [&] {
      Program(dice, session.peer()).run(plan.operations);
      session.shot(fuzz_shot_name(plan, k));
    });
  }
}

}  // namespace crosscheck
