#include "tests/crosscheck/cases.hpp"

#include <stdexcept>

#include "intro/tav.hpp"
#include "platform/pc/dos.hpp"
#include "platform/pc/machine.hpp"

namespace crosscheck {

using namespace platform;
using platform::pc::Machine;
using platform::pc::Refresh;

namespace {

void set_mode(uint8_t mode) {
  Regs r;
  r.ax = mode;
  int86(0x10, r);
}

// --- The exclusion rules -----------------------------------------------------------------

// DOSBox draws the text cursor over the first eight dots of a nine-dot cell; on a VGA
// the cursor is a signal of the whole character time, and the ninth dot shows it too.
const ExclusionRule kCursorNinthDot{
    "dosbox-cursor-8-dots", [](const Machine& m, int x, int y) {
      const platform::pc::Vga& v = m.vga();
      if (v.ac.graphics() || v.seq.char_width() != 9 || x % 9 != 8) return false;
      const int cell_lines = (v.crtc.reg[0x09] & 0x1F) + 1;
      const int in_cell = y % cell_lines;
      if (in_cell < (v.crtc.reg[0x0A] & 0x1F) || in_cell > (v.crtc.reg[0x0B] & 0x1F)) return false;
      const int start = (v.crtc.reg[0x0C] << 8) | v.crtc.reg[0x0D];
      const int at = start + y / cell_lines * v.crtc.reg[0x13] * 2 + x / 9;
      return static_cast<uint16_t>(at) == v.crtc.cursor_location();
    }};

// --- The register-level cases ----------------------------------------------------------

void mode13_default_palette(Session& s) {
  set_mode(0x13);
  // Every colour in a band of its own, the 256 of them 16 by 16.
  for (uint16_t y = 0; y < 200; ++y)
    for (uint16_t x = 0; x < 320; ++x)
      pokeb(0xA000, static_cast<uint16_t>(y * 320 + x), static_cast<uint8_t>(y / 12 * 16 + x / 20));
  s.shot("mode13_default_palette");
}

// Each case takes one snapshot named as it is.
struct Case {
  const char* name;
  void (*run)(Session&);
};

const Case kCases[] = {
    {"mode13_default_palette", mode13_default_palette},
};

// --- The intro ---------------------------------------------------------------------------

// When to take the intro's snapshots: at a refresh of the drop-in, or at the first
// refresh of a frame of the loop (frames counted by the loop's keyboard polls).
struct IntroShot {
  const char* name;
  uint64_t refresh;  // 0: by frame
  uint64_t frame;
};

// The message has 425 glyphs, and each half of the screen draws one every 6 of its
// drawings, so the scroller wraps after 12 * 425 = 5100 frames; the key comes 20
// frames later and the fade takes 64.
constexpr uint64_t kKeyFrame = 5120;
const IntroShot kIntroShots[] = {
    {"intro_falling", 12, 0},
    {"intro_bouncing", 150, 0},
    {"intro_last_bounce", 430, 0},
    {"intro_first_frames", 0, 40},
    {"intro_window_1", 0, 270},
    {"intro_window_2", 0, 570},
    {"intro_window_3", 0, 870},
    {"intro_window_4", 0, 1170},
    {"intro_cycle_2", 0, 1440},
    {"intro_scroller_wrapped", 0, 5112},
    {"intro_fading", 0, kKeyFrame + 20},
    {"intro_faded", 0, kKeyFrame + 60},
};
constexpr const char* kIntroEnd = "intro_text_mode";

}  // namespace

std::vector<std::string> planned_shots() {
  std::vector<std::string> out;
  for (const Case& c : kCases) out.emplace_back(c.name);
  for (const IntroShot& i : kIntroShots) out.emplace_back(i.name);
  out.emplace_back(kIntroEnd);
  return out;
}

void record_cases(Session& session) {
  Machine m;
  for (const Case& c : kCases) session.run(m, [&] { c.run(session); });
}

void record_intro(Session& session) {
  Machine m;
  size_t next = 0;
  uint64_t frames_seen = 0;
  bool key_pressed = false;
  session.run(
      m,
      [&] {
        tav::main();
        session.shot(kIntroEnd, &kCursorNinthDot);
      },
      [&](const Refresh& r) {
        const uint64_t frame = session.keyboard_polls();
        if (next < std::size(kIntroShots)) {
          const IntroShot& s = kIntroShots[next];
          if ((s.refresh != 0 && r.index == s.refresh) ||
              (s.refresh == 0 && frame == s.frame && frames_seen != frame)) {
            session.shot_at_refresh(s.name);
            ++next;
          }
        }
        frames_seen = frame;
        if (!key_pressed && frame >= kKeyFrame) key_pressed = m.push_key(0x011B);
      });
  if (next != std::size(kIntroShots)) throw std::logic_error("the intro ended too soon");
}

std::string read_rule(const ExpectedRead& read) {
  // Input status 1 says where the beam is: the replay reads it at another moment.
  if (read.port && read.address == 0x3DA) return "status-timing";
  return {};
}

std::string where_read(const std::vector<Shot>& shots, size_t k) {
  for (const Shot& s : shots)
    if (s.reads_before > k) return "before " + s.name;
  return "after the last snapshot";
}

}  // namespace crosscheck
